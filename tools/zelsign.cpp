// Signs update archives for publishing.
//   zelsign keygen SECRETFILE       writes a new secret key (readable only by its owner) and
//                                   prints the public key to put into the "Updates"/"PublicKey" setting
//   zelsign trust SETTINGSFILE PUBLICKEY
//                                   makes an installation trust the key: writes it to the
//                                   "Updates"/"PublicKey" setting of the settings file
//   zelsign sign SECRETFILE ZIP...  adds the manifest and the signature to each archive
//   zelsign verify PUBLICKEY ZIP... checks archives as the programs do ("" for the built-in key)
// The release key's secret half is kept by whoever publishes releases, never in the repository.
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelUpdateArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: zelsign keygen SECRETFILE | trust SETTINGSFILE PUBLICKEY | sign SECRETFILE ZIP... |"
               " verify PUBLICKEY ZIP...\n",
               stderr);
    return 2;
}

void keygen(const QString &secretFile)
{
    if (QFile::exists(secretFile))
        throw TZelException(QStringLiteral("Файл \"%1\" уже существует!").arg(secretFile));
    const auto [pk, sk] = ZelNewUpdateKeyPair();
    QFile out(secretFile);
    // Owner-only from the first byte on.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(sk.toBase64() + "\n") < 0 || !out.flush())
        throw TZelException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(secretFile, out.errorString()));
    std::printf("%s\n", pk.toBase64().constData());
}

// The other settings stay as they are; a key that is no public key is refused before anything
// is written.
void trust(const QString &settingsFile, const QString &publicKey)
{
    ZelUpdatePublicKey(publicKey);
    TZelConfigFile config;
    if (QFileInfo::exists(settingsFile)) {
        if (!QFileInfo(settingsFile).isFile())
            throw TZelException(QStringLiteral("\"%1\" не является файлом!").arg(settingsFile));
        config.LoadFromFile(settingsFile);
    }
    config.WriteString(QLatin1String(ZelUpdateKeySection), QLatin1String(ZelUpdateKeyName), publicKey.trimmed());
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    config.SaveToFile(settingsFile);
}

QByteArray readSecret(const QString &secretFile)
{
    QFile in(secretFile);
    if (!in.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(secretFile, in.errorString()));
    return QByteArray::fromBase64(in.readAll().trimmed());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString key = QString::fromLocal8Bit(argv[2]);
    try {
        if (command == QLatin1String("keygen") && argc == 3) {
            keygen(key);
        } else if (command == QLatin1String("trust") && argc == 4) {
            trust(key, QString::fromLocal8Bit(argv[3]));
        } else if (command == QLatin1String("sign") && argc > 3) {
            const QByteArray secret = readSecret(key);
            for (int i = 3; i < argc; ++i)
                ZelSignUpdateArchive(QString::fromLocal8Bit(argv[i]), secret);
        } else if (command == QLatin1String("verify") && argc > 3) {
            const QByteArray publicKey = ZelUpdatePublicKey(key);
            for (int i = 3; i < argc; ++i) {
                ZelVerifyUpdateArchive(QString::fromLocal8Bit(argv[i]), publicKey);
                std::printf("%s: OK\n", argv[i]);
            }
        } else {
            return usage();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zelsign: %s\n", e.what());
        return 1;
    }
    return 0;
}
