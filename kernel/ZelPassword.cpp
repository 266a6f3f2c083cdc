#include "kernel/ZelPassword.h"

#include "foundation/ZelException.h"

#include <sodium.h>

namespace {
void initSodium()
{
    static const int ok = sodium_init();
    if (ok < 0)
        throw TZelException(QStringLiteral("The cryptography library cannot be initialised"));
}
}

QString ZelPasswordDigest(const QString &password)
{
    if (password.isEmpty())
        return QString();
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, utf8.constData(), quint64(utf8.size()),
                                   crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0)
        throw TZelException(QStringLiteral("Not enough memory to protect the password"));
    return QString::fromLatin1(out);
}

bool ZelPasswordMatches(const QString &stored, const QString &password)
{
    if (stored.isEmpty())
        return false;
    initSodium();
    const QByteArray hash = stored.toLatin1();
    if (hash.size() >= qsizetype(crypto_pwhash_argon2id_STRBYTES))
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_argon2id_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}
