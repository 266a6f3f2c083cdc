#pragma once
// Another running copy of the program (the data peer): started, its READY awaited, then told
// to go, so that several copies act at the same moment.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class TZelDataPeer
{
public:
    TZelDataPeer(const QString &program, const QStringList &args,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProcessEnvironment(environment);
        m_process.start(program, args);
    }
    ~TZelDataPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QString ReadLine(int ms = 60000)
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(ms))
                return QStringLiteral("<no answer>");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    void Go()
    {
        m_process.write("GO\n");
        m_process.waitForBytesWritten(10000); // QProcess writes only from its event handling
    }
    bool Finish()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitCode() == 0;
    }
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QProcess &Process() { return m_process; }

private:
    QProcess m_process;
};
