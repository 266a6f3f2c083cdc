#pragma once
// The project manager on the demo database with ivanov logged in as a technologist, the data
// layer loaded and a main window holding the commands the test allows.
#include "workspace/ZelWorkspaceDataFixture.h"

#include "database/ZelDbScripts.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrDetails.h"
#include "workspace/prjmgr/ZelProjectManager.h"

#include <QTabWidget>
#include <QTreeWidget>

class TZelDetailsDemoTest : public TZelWorkspaceDataTest
{
protected:
    void SetUp() override
    {
        TZelWorkspaceDataTest::SetUp();
        ZelFillDemoData(Conn());
        Run("INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ТЕХНОЛОГ' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n");
        LoadData();
    }
    void TearDown() override
    {
        form.reset();
        TZelWorkspaceDataTest::TearDown();
    }
    // Made after Allow, since the tool buttons copy the actions when they are made.
    TZelPrjMgrDetails *Details()
    {
        if (!form) {
            form = std::make_unique<TZelProjectManagerForm>(nullptr, Conn());
            form->resize(900, 600);
        }
        return form->Manager->Details();
    }
    TZelProjectManager *Manager()
    {
        Details();
        return form->Manager;
    }
    qint64 Key(const char *table, const char *id)
    {
        const bool obj = QLatin1String(table) == QLatin1String("OBJ");
        return Count(QStringLiteral("select %1 from %2 where %3 = '%4'")
                         .arg(obj ? QStringLiteral("OBJ_UK") : QStringLiteral("DOC_UK"), QLatin1String(table),
                              obj ? QStringLiteral("OBJ_ID") : QStringLiteral("DOC_ID"), QString::fromUtf8(id)));
    }
    // A root row of the project tree for the item, read and focused, with its children.
    TZelProjectNode *Focus(int kind, const char *id)
    {
        TZelProjectManager *m = Manager();
        auto *node = new TZelProjectNode;
        node->Item.Kind = TZelItemKind(kind);
        node->Item.Key = Key(kind == 1 ? "OBJ" : "DOC", id);
        m->ProjectTree()->addTopLevelItem(node);
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        m->LoadDetails(node, op.Query());
        m->LoadChildren(node, op.Query(), false);
        op.Commit();
        m->ProjectTree()->setCurrentItem(node);
        return node;
    }
    void Show(int rightTab)
    {
        Manager()->RightTabs()->setCurrentIndex(rightTab);
        Details()->Refresh();
    }
    // The rows of a tree under its groups: "group" and "group/row" texts of the first column.
    static QStringList Rows(TZelTreeList *tree, int column = 0)
    {
        QStringList rows;
        for (int i = 0; i < tree->GetCount(); ++i) {
            TZelBaseNode *node = tree->GetNode(i);
            const QString text = tree->CellText(node, tree->GetColumns().GetItem(column));
            rows << (node->Parent() ? QStringLiteral("  ") + text : text);
        }
        return rows;
    }
    static TZelBaseNode *Row(TZelTreeList *tree, const QString &text, int column = 0)
    {
        for (int i = 0; i < tree->GetCount(); ++i)
            if (tree->CellText(tree->GetNode(i), tree->GetColumns().GetItem(column)) == text)
                return tree->GetNode(i);
        return nullptr;
    }
    QString Value(const QString &sql) const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        const QString value = op.Query().Eof() ? QStringLiteral("<none>") : op.Query().Fields(0).AsString();
        op.Commit();
        return value;
    }

    std::unique_ptr<TZelProjectManagerForm> form;
};
