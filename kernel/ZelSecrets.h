#pragma once
// The configured login password and the database password. They live in their own file
// beside the settings file, readable and writable only by the user (mode 0600), and never
// in the settings file, the log, the error file or the information page.
//
// Where: the settings file's path with its extension replaced by ".secrets"; for the
// product that is <program folder>/AppData/Roaming/ZelORVA/ZelORVA.secrets.
// Format: UTF-8 lines "Name=value" with the value in Base64; unknown lines are kept.
#include <QMap>
#include <QString>

class TZelSecrets
{
public:
    static QString FileNameFor(const QString &settingsFileName);

    explicit TZelSecrets(QString fileName) : m_fileName(std::move(fileName)) {}
    const QString &FileName() const { return m_fileName; }

    // A missing file leaves every value empty; an unreadable one raises.
    void Load();
    // Writes the file (and its folder) with mode 0600, replacing the old one whole.
    void Save() const;

    QString LoginPassword() const { return m_values.value(QStringLiteral("LoginPassword")); }
    void SetLoginPassword(const QString &value) { m_values[QStringLiteral("LoginPassword")] = value; }
    QString DatabasePassword() const { return m_values.value(QStringLiteral("DatabasePassword")); }
    void SetDatabasePassword(const QString &value) { m_values[QStringLiteral("DatabasePassword")] = value; }

    // Beside the secrets file (extension ".digest"): the stored form of the login password
    // the database held when it last accepted the configured password, a copy kept so that a
    // start can begin the slow password check before it has a connection. Never trusted: the
    // login compares it with the database's form.
    static QString DigestFileNameFor(const QString &secretsFileName);
    // The remembered form; empty when there is none or the file cannot be one.
    static QString ReadDigest(const QString &digestFileName);
    // Writes the form (mode 0600) unless that one is remembered already. Not being able to is
    // no error: the next start checks after connecting.
    static void RememberDigest(const QString &digestFileName, const QString &stored);

private:
    QString m_fileName;
    QMap<QString, QString> m_values;
};
