#pragma once
// A product kernel on a temporary program folder with the plug-in host bound, the sample
// plug-ins at hand, and the user interface replaced; the log window is shown, so that what the
// plug-ins log can be read back.
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelRibbon.h"
#include "kernel/ZelOrvaKernel.h"
#include "plugins/ZelOrvaItem.h"
#include "plugins/ZelOrvaPlugins.h"
#include "support/ZelFakeUi.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <memory>

inline QString ZelSamplePath(const QString &name)
{
    return QStringLiteral(ZEL_SAMPLE_PLUGINS_DIR "/%1.so").arg(name);
}

class TZelPluginHostTest : public ::testing::Test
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
        kernel->LogForm()->show();
    }
    void TearDown() override
    {
        main.reset();
        kernel.reset();
    }
    // Copies a sample library into the program folder under another name.
    void Put(const QString &sample, const QString &where)
    {
        ASSERT_TRUE(QFile::copy(ZelSamplePath(sample), dir.filePath(where))) << qPrintable(where);
    }
    QStringList LoadedFiles() const
    {
        QStringList files;
        for (const auto &record : kernel->GetLibraries())
            files << QFileInfo(record->Handle->fileName()).fileName();
        return files;
    }
    QLibrary *Library(int index) const { return kernel->GetLibraries().at(size_t(index))->Handle.get(); }
    const TZelOrvaPluginDll &Registration(int index) const
    {
        return *dynamic_cast<const TZelOrvaPluginDll *>(kernel->GetLibraries().at(size_t(index))->Info.get());
    }
    // A main window whose registry holds the commands, so that their rights check passes.
    void Allow(const QStringList &actions)
    {
        if (!main)
            main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
        for (const QString &name : actions)
            main->AddAction(name, name, QString(), QString());
    }
    // Clicks a plug-in command: "ONACTION" of the library with that command's name.
    void Click(int library, const QString &action, IZelOrvaItem *item = nullptr)
    {
        TZelInterfacePtr<IZelOrvaItem> fallback(new TZelOrvaItem({TZelItemKind::Object, 1, 0, QStringLiteral("PART")}));
        ZelOrvaExecuteAction(Library(library), action, item ? item : fallback.get(), nullptr);
    }
    QStringList Log() const
    {
        const QString text = kernel->LogForm()->TextArea()->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    void ClearLog() { kernel->LogForm()->TextArea()->clear(); }
    QStringList Boxes()
    {
        QStringList texts;
        for (const TZelShownBox &box : ui->boxes)
            texts << box.text;
        return texts;
    }

    TZelFakeUiScope ui;
    QTemporaryDir dir;
    std::unique_ptr<TZelORVAKernel> kernel;
    std::unique_ptr<TZelRibbonMainForm> main;
};

// The same with a fresh database in the program folder and the kernel connected to it.
class TZelPluginDbTest : public TZelPluginHostTest
{
protected:
    void SetUp() override
    {
        TZelPluginHostTest::SetUp();
        db = std::make_unique<TZelTestDatabase>();
        QDir(dir.path()).mkpath(QStringLiteral("Database"));
        ASSERT_TRUE(QFile::copy(db->Path(), dir.filePath(QStringLiteral("Database/ORVA.FDB"))));
        kernel->DatabaseFileName = QStringLiteral("ORVA.FDB");
        ASSERT_TRUE(kernel->InitConnect());
    }
    void TearDown() override
    {
        TZelPluginHostTest::TearDown();
        db.reset();
    }
    std::unique_ptr<TZelTestDatabase> db;
};
