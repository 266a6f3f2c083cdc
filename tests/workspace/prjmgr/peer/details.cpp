// The project manager on the demo database on a real display under a window manager: the part's
// "Масса, кг" is typed into through the X server while another connection puts the part in the
// bin, and Enter is pressed. Prints one line per finding:
//   EDITING <0|1> <text>       the attribute editor after the alert, and what it holds
//   LISTED <0|1> <current>     whether the part is still a row of the list, the focused row's designation
//   BOX <shown on screen 0|1> <text>   each box the program showed, closed with Return
//   STORED <value|<none>>      the part's МАССА read afresh after Enter
//   EDITED <0|1>               whether an editor is still open after Enter
//   LOADS <n>                  how often the attributes tab was read after Enter
//   DONE
// A failure to set the scene up is "FAILED <why>".
#include "database/ZelDbScripts.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelSqlScript.h"
#include "support/x11/ZelXInput.h"
#include "tests/workspace/peer/ZelScreenPeer.h"
#include "tests/support/db/ZelPeer.h"
#include "tests/support/db/ZelTestDatabase.h"
#include "tests/workspace/prjmgr/ZelPrjMgrWaitUntil.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrDetails.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

namespace {

TZelXInput *input = nullptr;

void say(const QString &line) { ZelPeerSay(line); }

bool pumpUntil(const std::function<bool()> &done, int ms) { return ZelWaitUntil(done, ms) >= 0; }

void pump(int ms) { pumpUntil([] { return false; }, ms); }

// The start-up's own boxes are answered unseen; once the scene is set every box is the real
// one: told with whether the server shows it, then closed with Return as a user would.
class TScreenUi : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *owner, const QString &caption, const QString &text,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override
    {
        if (!started)
            return defaultButton;
        auto *watch = new QTimer;
        QObject::connect(watch, &QTimer::timeout, watch, [watch, text] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->windowHandle())
                return;
            const bool onScreen = TZelXInput::WaitFor([&] { return input->OnScreen(uint32_t(box->winId())); }, 3000);
            say(QStringLiteral("BOX %1 %2").arg(onScreen ? 1 : 0).arg(text));
            watch->stop();
            watch->deleteLater();
            input->Tap("Return");
        });
        watch->start(100);
        return TZelUiServices::MessageBox(owner, caption, text, icon, buttons, defaultButton);
    }
    bool started = false;
};
TScreenUi *screenUi = nullptr;

QString storedMass(qint64 key)
{
    TZelDbOperation op(OrvaKernel()->Connection(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select ATTR_VALUE from OBJ_ATTRS where ATTR_ID = 'МАССА' and OBJ_UK = %1").arg(key));
    op.Query().Open();
    const QString value = op.Query().Eof() ? QStringLiteral("<none>") : op.Query().Fields(0).AsString();
    op.Commit();
    return value;
}

TZelBaseNode *attrRow(TZelTreeList *tree, const QString &caption)
{
    for (int i = 0; i < tree->GetCount(); ++i)
        if (tree->CellText(tree->GetNode(i), tree->GetColumns().GetItem(0)) == caption)
            return tree->GetNode(i);
    return nullptr;
}

void scene(TZelOrvaMainForm *main)
{
    TZelProjectManagerForm *pm = main->ProjectForm()->ProjectManagerForm;
    pm->setGeometry(40, 40, 1100, 700);
    pm->show();
    pm->activateWindow();
    TZelProjectManager *manager = pm->Manager;
    for (QToolButton *button : manager->TypeButtons())
        button->setChecked(true);
    manager->LoadProjects();
    pump(300);
    QTreeWidget *list = manager->ProjectTree();
    const QList<QTreeWidgetItem *> found = list->findItems(QStringLiteral("РЦ-100.00.001"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    if (found.isEmpty()) {
        say(QStringLiteral("FAILED the part is not listed"));
        return;
    }
    auto *part = static_cast<TZelProjectNode *>(found.first());
    const qint64 key = part->Item.Key;
    list->scrollToItem(part);
    list->setCurrentItem(part);
    manager->RightTabs()->setCurrentIndex(0);
    pump(300);
    TZelTreeList *attrs = manager->Details()->AttrsTree();
    int loads = 0;
    attrs->OnFocusedChanged = [&loads](TZelCustomTreeList *tree) {
        if (tree->FocusedNode() && tree->FocusedNode() == tree->GetFirstNode())
            ++loads;
    };
    TZelBaseNode *row = attrRow(attrs, QStringLiteral("Масса, кг"));
    if (!row || !pumpUntil([pm] { return QApplication::activeWindow() == pm; }, 5000)) {
        say(QStringLiteral("FAILED no mass row or the manager is not active"));
        return;
    }
    const TZelRect cell = attrs->GetCellRect(row, attrs->GetColumns().FindByName(QStringLiteral("ATTR_VALUE")));
    const QPoint at = attrs->viewport()->mapToGlobal(QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    // A click on the cell focuses it and opens its editor; Return too, where the click did not.
    input->ClickAt(at.x(), at.y(), 1);
    if (!pumpUntil([attrs] { return attrs->IsEditing(); }, 1500))
        input->Tap("Return");
    if (!pumpUntil([attrs] { return attrs->IsEditing(); }, 3000)) {
        say(QStringLiteral("FAILED the editor did not open"));
        return;
    }
    pump(300);
    input->Tap("End");
    for (int i = 0; i < 12; ++i)
        input->Tap("BackSpace");
    input->Tap("6");
    input->Tap("6");
    pump(300);
    screenUi->started = true;

    // Another user puts the part in the bin; this copy's monitor takes the row away.
    {
        auto other = TZelTestDatabase::ConnectTo(OrvaKernel()->GetDatabasePath());
        TZelSqlScript(other.get()).Execute(QStringLiteral("UPDATE OBJ SET IS_DELETED = 1 WHERE OBJ_UK = %1;\nCOMMIT;\n").arg(key));
        other->Close();
    }
    const bool removed = pumpUntil(
        [&] { return list->findItems(QStringLiteral("РЦ-100.00.001"), Qt::MatchExactly | Qt::MatchRecursive, 0).isEmpty(); }, 10000);
    pump(300);
    auto *editor = qobject_cast<QLineEdit *>(attrs->Editor().Editor());
    say(QStringLiteral("EDITING %1 %2").arg(attrs->IsEditing() ? 1 : 0).arg(editor ? editor->text() : QString()));
    auto *current = static_cast<TZelProjectNode *>(list->currentItem());
    say(QStringLiteral("LISTED %1 %2").arg(removed ? 0 : 1).arg(current ? current->Item.Id : QString()));

    loads = 0;
    input->Tap("Return");
    // The box, closed, and the tab read again once the editor is gone; bounded for a copy that
    // does neither.
    pumpUntil([&] { return !attrs->IsEditing() && loads > 0 && !QApplication::activeModalWidget(); }, 10000);
    pump(200);
    say(QStringLiteral("STORED %1").arg(storedMass(key)));
    say(QStringLiteral("EDITED %1").arg(attrs->IsEditing() ? 1 : 0));
    say(QStringLiteral("LOADS %1").arg(loads));
    screenUi->started = false;
    attrs->OnFocusedChanged = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    TZelApplication app(argc, argv);
    TZelXInput x;
    if (!x.Connected() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        say(QStringLiteral("FAILED no X display with XTEST"));
        return 1;
    }
    input = &x;
    auto ui = std::make_unique<TScreenUi>();
    screenUi = ui.get();
    SetZelUi(std::move(ui));
    QTemporaryDir dir;
    {
        auto kernel = ZelDemoPeerKernel(app, dir.path(), QStringLiteral("ZelORVADetails"));
        kernel->Run([&] {
            auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
            QTimer::singleShot(300, form, [form] {
                scene(form);
                say(QStringLiteral("DONE"));
                ZelPeerEndProduct(form);
            });
            QTimer::singleShot(120000, form, &QCoreApplication::quit);
            return form;
        });
    }
    return 0;
}
