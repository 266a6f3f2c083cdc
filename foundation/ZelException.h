#pragma once
// The one exception type of the system: it carries the user-level message text
// (Russian resource strings, or the document engine's short English texts).
#include <QString>
#include <exception>

class TZelException : public std::exception
{
public:
    explicit TZelException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Message of any caught exception, for error boxes and the start-up error list.
QString ZelExceptionMessage(const std::exception &e);
