#pragma once
// Employee passwords: a salted slow hash (Argon2id) is what EMP_HSH holds. The same module
// makes the stored form and checks a password against it, so the two always agree.
#include <QString>

// The stored form of a password; the empty text for an empty password (no password).
QString ZelPasswordDigest(const QString &password);
// True when the password matches the stored form; an empty stored form never matches.
bool ZelPasswordMatches(const QString &stored, const QString &password);

// A password check begun early for the stored form the database is expected to hold: the
// check is slow by design (about 0.1 s), and the login takes its result when the database holds
// that very form and the password is the same. Anything else is checked anew, so the result is
// always ZelPasswordMatches's. The check runs in a child process of its own, ended and reaped
// once its answer is taken or given up; where there is none, everything is checked when asked.
class TZelPasswordPrecheck
{
public:
    TZelPasswordPrecheck() = default;
    TZelPasswordPrecheck(const TZelPasswordPrecheck &) = delete;
    TZelPasswordPrecheck &operator=(const TZelPasswordPrecheck &) = delete;
    ~TZelPasswordPrecheck();

    // Begins the check, once; nothing for a stored form of other costs than the ones this
    // program makes (a form read from a file must not set the cost of a check nobody asked for).
    void Start(const QString &stored, const QString &password);
    bool Started() const { return m_answer >= 0; }
    // ZelPasswordMatches(stored, password); the begun check's answer when it was for these two.
    bool Matches(const QString &stored, const QString &password);
    // The login is over: a check not asked for is ended and its process reaped.
    void End();

private:
    void finish();

    QString m_stored;
    QString m_password;
    qint64 m_child = -1; // the checking process, until reaped
    int m_answer = -1;   // its answer's pipe, until asked
};
