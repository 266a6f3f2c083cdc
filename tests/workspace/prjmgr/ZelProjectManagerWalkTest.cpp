// A new user's walk on the demo database: find a document by a filter, open it, see its tab.
#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaTypes.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelPageCtrl.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "support/ZelDemoKernelFixture.h"
#include "support/ZelKernelFixture.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

class DemoWalk : public TZelDemoKernelTest
{
protected:
    void SetUp() override
    {
        InstallDemo();
    }
};

// Pictures of the windows for a look by eye, when a folder is given.
void Shot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("ZEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

} // namespace

TEST_F(DemoWalk, FindADocumentByItsNameOpenItAndSeeItInATab)
{
    ASSERT_EQ(kernel->Init(), zsrContinue);
    std::unique_ptr<TZelOrvaMainForm> main(TZelRibbonForm::Create<TZelOrvaMainForm>());
    main->resize(1000, 700);
    main->show();
    TZelProjectForm *project = main->ProjectForm();
    ASSERT_NE(project, nullptr);
    TZelProjectManagerForm *form = project->ProjectManagerForm;
    ASSERT_NE(form, nullptr);
    TZelProjectManager *manager = form->Manager;
    ASSERT_TRUE(manager->Built());
    form->resize(1000, 650);
    form->show();

    // The demo types carry pictures: their buttons show them, never a cut type id.
    ASSERT_FALSE(manager->TypeButtons().isEmpty());
    for (QToolButton *b : manager->TypeButtons()) {
        EXPECT_FALSE(b->icon().isNull()) << b->property("typeId").toString().toStdString();
        EXPECT_TRUE(b->text().isEmpty()) << b->text().toStdString();
    }
    QToolButton *routes = nullptr;
    for (QToolButton *b : manager->TypeButtons())
        if (b->property("typeId").toString() == QStringLiteral("ТП"))
            routes = b;
    ASSERT_NE(routes, nullptr) << "the demo's route type has no button";
    routes->setChecked(true);
    TZelFilterTreeList *filter = manager->FilterTree();
    TZelBaseNode *name = filter->AddCondition(nullptr, 1, QStringLiteral("шестерня. мех"), QStringLiteral("Содержит"),
                                              QStringLiteral("Наименование"), QStringLiteral("OBJ_NAME"));
    filter->SetRootCheckState(name, true);
    manager->LoadProjects();
    QTreeWidget *tree = manager->ProjectTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("ТП-2"));
    // Each row, its children too, shows the picture of its type.
    const TZelOrvaTypes *types = OrvaRoot->GetTypes();
    int pictured = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TZelOrvaProjectItem &item = static_cast<TZelProjectNode *>(*it)->Item;
        const int image = types->GetImageIndex(item.TypeId, item.Kind);
        ASSERT_GE(image, 0) << item.TypeId.toStdString();
        EXPECT_EQ((*it)->icon(0).pixmap(16, 16).toImage(), QIcon(types->Images[image]).pixmap(16, 16).toImage())
            << (*it)->text(0).toStdString();
        ++pictured;
    }
    EXPECT_GT(pictured, 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    Shot(form, "prjmgr-filtered.png");

    ASSERT_EQ(project->PageControl->count(), 0);
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    // The revision menu: its first entry is the newest revision.
    ASSERT_FALSE(manager->RevisionMenu()->isEmpty());
    manager->RevisionMenu()->actions().value(0)->trigger();
    manager->RevisionMenu()->hide();
    ASSERT_EQ(project->PageControl->count(), 1);
    TZelTabData *data = TZelProjectForm::TabData(project->ActiveTab());
    EXPECT_EQ(data->Kind, TZelItemKind::Document);
    EXPECT_EQ(data->Key, static_cast<TZelProjectNode *>(tree->topLevelItem(0))->Item.Key);
    EXPECT_FALSE(form->isVisible()); // the workspace hides the manager once the tab is open
    Shot(main.get(), "prjmgr-opened.png");
    EXPECT_EQ(kernel->GetErrorCount(), 0);
}
