#include "ZelFuzzTarget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sodium.h>

std::map<std::string, TZelFuzzFunction> &ZelFuzzTargets()
{
    static std::map<std::string, TZelFuzzFunction> targets;
    return targets;
}

void ZelFuzzApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    static int argc = 1;
    static char name[] = "zel_fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QString ZelFuzzFolder()
{
    return folder().path();
}

void ZelFuzzEmptyFolder()
{
    QDir dir(ZelFuzzFolder());
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QString ZelFuzzWrite(const QString &name, const QByteArray &data)
{
    const QString path = QDir(ZelFuzzFolder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        ZelFuzzFail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

std::pair<QByteArray, QByteArray> ZelFuzzUpdateKeyPair()
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (size_t i = 0; i < sizeof seed; ++i)
        seed[i] = static_cast<unsigned char>(i * 7 + 1);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, 0);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                             reinterpret_cast<unsigned char *>(secretKey.data()), seed);
    return {publicKey, secretKey};
}

void ZelFuzzFail(const QString &message)
{
    std::fprintf(stderr, "fuzz property failed: %s\n", message.toUtf8().constData());
    std::abort();
}

#ifdef ZEL_FUZZ_NAME
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    static const TZelFuzzFunction target = [] {
        const auto found = ZelFuzzTargets().find(ZEL_FUZZ_NAME);
        if (found == ZelFuzzTargets().end())
            ZelFuzzFail(QStringLiteral("no target ") + QLatin1String(ZEL_FUZZ_NAME));
        return found->second;
    }();
    ZelFuzzApplication();
    ZelFuzzEmptyFolder();
    target(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    return 0;
}
#endif
