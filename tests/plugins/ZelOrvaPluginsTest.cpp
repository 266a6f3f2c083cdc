#include "plugins/ZelOrvaPlugins.h"

#include "kernel/ZelOrvaKernel.h"
#include "support/ZelFakeUi.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

namespace {

QString Sample(int n)
{
    return QStringLiteral(ZEL_SAMPLE_PLUGINS_DIR "/sample%1.so").arg(n);
}

// A product kernel on a temporary program folder with libraries in Bin and Plugins.
class PluginHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TZelTestDatabase::InitEngine();
        kernel = std::make_unique<TZelORVAKernel>();
        kernel->SetProgramDir(dir.path());
        kernel->Hooks.InitLibrary = ZelOrvaInitLibrary;
        kernel->Hooks.FindProcs = ZelOrvaFindPluginProcs;
        QDir(dir.path()).mkpath(QStringLiteral("Bin"));
        QDir(dir.path()).mkpath(QStringLiteral("Plugins"));
    }
    void Put(int sample, const QString &where)
    {
        ASSERT_TRUE(QFile::copy(Sample(sample), dir.filePath(where)));
    }
    QStringList LoadedFiles() const
    {
        QStringList files;
        for (const auto &record : kernel->GetLibraries())
            files << QFileInfo(record->Handle->fileName()).fileName();
        return files;
    }

    QTemporaryDir dir;
    TZelFakeUiScope ui;
    std::unique_ptr<TZelORVAKernel> kernel;
};

TZelVariant Text(const QString &text)
{
    return ZelVariantText(text);
}

} // namespace

TEST_F(PluginHost, AcceptedLibrariesStayInLoadOrderBinBeforePlugins)
{
    Put(1, QStringLiteral("Plugins/a_accept.so"));
    Put(1, QStringLiteral("Bin/z_accept.so"));
    Put(2, QStringLiteral("Bin/b_refuse.so"));
    Put(3, QStringLiteral("Plugins/c_noinit.so"));
    QFile junk(dir.filePath(QStringLiteral("Bin/junk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    QFile other(dir.filePath(QStringLiteral("Bin/readme.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    kernel->LoadLibraries();

    EXPECT_EQ(LoadedFiles(), (QStringList{QStringLiteral("z_accept.so"), QStringLiteral("a_accept.so")}));
    for (const auto &record : kernel->GetLibraries()) {
        const auto *dll = dynamic_cast<const TZelOrvaPluginDll *>(record->Info.get());
        ASSERT_NE(dll, nullptr);
        EXPECT_EQ(dll->Handle, record->Handle.get());
        ASSERT_EQ(dll->Items.size(), 6u);
        EXPECT_EQ(dll->Items[0]->Kind, zpkFieldHelpHook);
        EXPECT_EQ(dll->Items[0]->ObjectKind, zokDocument);
        EXPECT_EQ(dll->Items[0]->TypeId, QStringLiteral("DOC_A"));
        EXPECT_EQ(dll->Items[0]->ProcName, QStringLiteral("DOCHELPDATA"));
    }
}

TEST_F(PluginHost, FindPluginProcsMatchesExactlyAndRepeatsRepeatedItems)
{
    Put(1, QStringLiteral("Bin/a.so"));
    Put(1, QStringLiteral("Plugins/b.so"));
    kernel->LoadLibraries();
    ASSERT_EQ(kernel->GetLibraries().size(), 2u);
    const QFunctionPointer first = kernel->GetLibraries()[0]->Handle->resolve("DOCHELPDATA");
    const QFunctionPointer second = kernel->GetLibraries()[1]->Handle->resolve("DOCHELPDATA");

    QList<QFunctionPointer> procs{first};
    kernel->FindPluginProcs(QStringLiteral("DOC_A"), QStringLiteral("DOCHELPDATA"), zokDocument, zpkFieldHelpHook, procs);
    EXPECT_EQ(procs, (QList<QFunctionPointer>{first, first, second, second}));

    struct Case { const char *type, *proc; int objectKind, kind, count; };
    for (const Case &c : {Case{"Doc_A", "DOCHELPDATA", zokDocument, zpkFieldHelpHook, 0},
                          Case{"doc_a", "DOCHELPDATA", zokDocument, zpkFieldHelpHook, 2},
                          Case{"", "DOCHELPDATA", zokDocument, zpkFieldHelpHook, 0},
                          Case{"DOC_A", "DOCHELPDATA", zokObject, zpkFieldHelpHook, 0},
                          Case{"DOC_A", "DOCHELPDATA", zokDocument, zpkDocumentHook, 0},
                          Case{"DOC_A", "DOCCHECK", zokDocument, zpkDocumentHook, 2},
                          Case{"DOC_A", "DOCMISSING", zokDocument, zpkDocumentHook, 0}}) {
        kernel->FindPluginProcs(QString::fromLatin1(c.type), QString::fromLatin1(c.proc), c.objectKind, c.kind, procs);
        EXPECT_EQ(procs.size(), c.count) << c.type << " " << c.proc;
    }
}

TEST(ZelOrvaPlugins, RegistrationObjectOutlivingItsTargetDoesNothing)
{
    TZelOrvaPluginDll *dll = NewPluginDll();
    EXPECT_EQ(dll->Handle, nullptr);
    TZelInterfacePtr<IZelOrvaPluginParam> param(new TZelOrvaPluginParam(dll));
    TZelVariant kind = ZelVariantInt32(2), objectKind = ZelVariantInt32(1), type = Text(QStringLiteral("PART")),
                proc = Text(QStringLiteral("ONACTION")), action = Text(QStringLiteral("ActX")),
                group = Text(QStringLiteral("Группа"));
    EXPECT_EQ(param->RegisterItem(&kind, &objectKind, &type, &proc, &action, &group), ZEL_S_OK);
    // A kept registration object appends to the same registration later on.
    EXPECT_EQ(param->RegisterItem(&kind, &objectKind, &type, &proc, &action, &group), ZEL_S_OK);
    ASSERT_EQ(dll->Items.size(), 2u);
    EXPECT_EQ(dll->Items[1]->GroupName, QStringLiteral("Группа"));
    EXPECT_EQ(dll->Items[1]->ActionName, QStringLiteral("ActX"));

    FreePluginDll(dll);
    EXPECT_EQ(dll, nullptr);
    FreePluginDll(dll); // nothing for null
    EXPECT_EQ(param->RegisterItem(&kind, &objectKind, &type, &proc, &action, &group), ZEL_S_OK);
    EXPECT_EQ(static_cast<TZelOrvaPluginParam *>(param.get())->Target(), nullptr);
    for (TZelVariant *v : {&type, &proc, &action, &group})
        ZelVariantClear(*v);
}
