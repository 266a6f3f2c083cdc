#pragma once
// Employee passwords: a salted slow hash (Argon2id) is what EMP_HSH holds. The same module
// makes the stored form and checks a password against it, so the two always agree.
#include <QString>

// The stored form of a password; the empty text for an empty password (no password).
QString ZelPasswordDigest(const QString &password);
// True when the password matches the stored form; an empty stored form never matches.
bool ZelPasswordMatches(const QString &stored, const QString &password);
