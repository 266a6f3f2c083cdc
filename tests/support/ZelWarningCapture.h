#pragma once
// The warnings a program logs (its stderr log), caught while the capture lives.
#include <QStringList>
#include <QtGlobal>

class TZelWarningCapture
{
public:
    TZelWarningCapture()
    {
        Lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                Lines() << text;
        });
    }
    ~TZelWarningCapture() { qInstallMessageHandler(m_previous); }
    TZelWarningCapture(const TZelWarningCapture &) = delete;
    TZelWarningCapture &operator=(const TZelWarningCapture &) = delete;

    // What was caught, oldest first; kept after the capture ends, until the next one begins.
    static QStringList &Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler m_previous = nullptr;
};
