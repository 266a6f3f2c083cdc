// The plug-in step inside the product's whole start-up.
#include "database/ZelDbScripts.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelOrvaKernel.h"
#include "plugins/ZelOrvaPlugins.h"
#include "support/ZelDemoKernelFixture.h"
#include "support/ZelKernelFixture.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaProduct.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPlainTextEdit>

namespace {

// Drives plug-in loading through the kernel's real start-up. The fixture installs the demo and
// makes the library folders, a test copies sample libraries in, and only then calls Init or Run,
// because the folders are searched during that call. The outcome is read afterwards from the
// kernel's library list, its log window or its error file.
class PluginStart : public TZelDemoKernelTest
{
protected:
    void SetUp() override
    {
        InstallDemo();
        // QFile::copy creates no folders, so Put would fail without these two; mkpath also
        // succeeds when the folder is already there.
        QDir(dir.path()).mkpath(QStringLiteral("Bin"));
        QDir(dir.path()).mkpath(QStringLiteral("Plugins"));
    }
    void Put(const QString &sample, const QString &where)
    {
        // The copy fails if the target exists, so two samples in one test need different names. A
        // failed assertion leaves only Put, not the test that called it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_SAMPLE_PLUGINS_DIR "/%1.so").arg(sample), dir.filePath(where)));
    }
};

} // namespace

TEST_F(PluginStart, AcceptedPluginsAreLoadedDuringTheStartUp)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/one.so"));
    ASSERT_EQ(kernel->Init(), zsrContinue);
    EXPECT_TRUE(statuses.contains(rsinitlibrary));
    ASSERT_EQ(kernel->GetLibraries().size(), 1u);
    QList<QFunctionPointer> procs;
    // Being listed is not enough: the lookup must also find the library's document hook for this
    // type.
    kernel->FindPluginProcs(QStringLiteral("DOC_A"), QStringLiteral("DOCCHECK"), zokDocument, zpkDocumentHook, procs);
    EXPECT_EQ(procs.size(), 1);
}

TEST_F(PluginStart, AThrowingPluginEndsTheStartUpWithoutAMainWindowAndWithTheErrorFile)
{
    Put(QStringLiteral("sample4"), QStringLiteral("Plugins/throws.so"));
    kernel->ErrorFile = QStringLiteral("errors.log");
    bool mainWindowMade = false;
    // Stands in for making the main window. The flag records whether Run got that far.
    kernel->Run([&]() -> QWidget * {
        mainWindowMade = true;
        return nullptr;
    });
    EXPECT_FALSE(mainWindowMade);
    EXPECT_TRUE(kernel->GetLibraries().empty());
    // The folder and the name are joined without a separator, so GetLocalDataDir must end in one.
    QFile file(kernel->GetLocalDataDir() + QStringLiteral("errors.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("at proc Kernel.LoadLibraries: Сбой инициализации библиотеки"))) << qPrintable(text);
}

// A library that calls a function nothing defines does not load: the start goes on, the others
// are loaded, and the log says which file was passed over and why.
TEST_F(PluginStart, ALibraryNeedingAMissingFunctionIsPassedOverWithTheReasonInTheLog)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/first.so"));
    Put(QStringLiteral("unresolved"), QStringLiteral("Plugins/broken.so"));
    // A good library is placed beside the broken one, so that going on after the failure can be
    // seen; the same sample under two names counts as two libraries.
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/last.so"));
    ASSERT_EQ(kernel->Init(), zsrContinue);
    QStringList loaded;
    for (const auto &record : kernel->GetLibraries())
        loaded << QFileInfo(record->Handle->fileName()).fileName();
    EXPECT_EQ(loaded, (QStringList{"first.so", "last.so"}));
    const QString log = kernel->LogForm()->TextArea()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Библиотека \"%1\" не загружена: ").arg(dir.filePath("Plugins/broken.so"))))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("ZelSampleFunctionNothingDefines"))) << qPrintable(log);
}
