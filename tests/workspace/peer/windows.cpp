// The real program's windows on a real display under a window manager, on the demo database:
// where its dialogs open and how its project manager's list and divider behave, told as the X
// server has them and with the pointer driven through XTEST. Prints one line per finding:
//   SCREEN x y w h                       the available area
//   OWNER <name> x y w h                 the frame of the main window or the project manager
//   WINDOW <label> x y w h <title>       the frame of a dialog or box when it was on screen
//   ROWS <shown> <listed>                project list rows wholly shown, rows listed
//   DRAG <dy> <moved>                    a drag of the list/filter divider and how far it went
//   WAREHOUSE <rows> <columns> <tree> <list> <window>   the warehouse tab's widths
//   DONE
// Arguments: "dialogs", "divider" or "warehouse", then optionally a folder for screenshots.
#include "data/ZelDBDocument.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "database/ZelDbScripts.h"
#include "support/x11/ZelXInput.h"
#include "tests/workspace/peer/ZelScreenPeer.h"
#include "tests/support/db/ZelTestDatabase.h"
#include "tests/workspace/peer/ZelDemoDocumentTab.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/cards/ZelItemStatus.h"
#include "workspace/commands/ZelChangeBlankForm.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/prjmgr/ZelPrjMgrDetails.h"
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"
#include "workspace/prjmgr/ZelWarehouseTab.h"
#include "workspace/search/ZelSearchForm.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

QString shots;

// The start-up's own boxes (the missing drawing font) are answered unseen; once the windows
// are up every box is the real one.
class TStartUpUi : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *owner, const QString &caption, const QString &text,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override
    {
        if (!started)
            return defaultButton;
        return TZelUiServices::MessageBox(owner, caption, text, icon, buttons, defaultButton);
    }
    bool started = false;
};
TStartUpUi *startUpUi = nullptr;

void say(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

QString rectText(const QRect &r) { return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

void shot(const QString &name)
{
    if (shots.isEmpty())
        return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Waits until the window manager has framed the window and the frame stays put.
QRect settledFrame(TZelXInput &x, QWidget *window, bool inLoop)
{
    QRect last;
    int still = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && still < 8) {
        if (!inLoop)
            pump(25);
        const QRect frame = x.OnScreen(window->winId()) ? x.FrameRect(window->winId()) : QRect();
        const bool framed = frame.isValid() && frame != x.ClientRect(window->winId());
        still = framed && frame == last ? still + 1 : 0;
        last = frame;
        if (inLoop)
            break;
    }
    return last;
}

// Runs open(), which shows a modal window; once that window is framed and still, tells where it
// is and closes it.
void measureModal(TZelXInput &x, const QString &label, const std::function<void()> &open)
{
    QTimer poll;
    poll.setInterval(40);
    QRect last;
    int still = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !x.OnScreen(w->winId())) {
            if (clock.elapsed() > 20000)
                poll.stop();
            return;
        }
        const QRect frame = x.FrameRect(w->winId());
        const bool framed = frame.isValid() && frame != x.ClientRect(w->winId());
        still = framed && frame == last ? still + 1 : 0;
        last = frame;
        if (still < 8)
            return;
        poll.stop();
        QString title = w->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(w))
            title += QStringLiteral(": ") + box->text();
        say(QStringLiteral("WINDOW %1 %2 %3").arg(label, rectText(frame), title.simplified()));
        shot(label);
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->done(QDialog::Rejected);
    });
    poll.start();
    open();
}

void owner(TZelXInput &x, const QString &name, QWidget *window)
{
    say(QStringLiteral("OWNER %1 %2").arg(name, rectText(settledFrame(x, window, false))));
}

void dialogs(TZelXInput &x, TZelOrvaMainForm *main)
{
    TZelProjectForm *work = main->ProjectForm();
    TZelProjectManagerForm *pm = work->ProjectManagerForm;
    TZelDBDocument &docs = work->Documents();
    // Two programs side by side on a wide screen: this one on the right half, the project
    // manager over its main window.
    main->move(1380, 60);
    main->resize(1000, 760);
    main->show();
    settledFrame(x, main, false);
    pm->move(1500, 160);
    pm->show();
    owner(x, QStringLiteral("main"), main);
    owner(x, QStringLiteral("prjmgr"), pm);
    const qint64 doc = ZelDemoDocumentKey(work);
    TZelConnection *connection = docs.Connection();

    measureModal(x, QStringLiteral("description"), [&] {
        std::unique_ptr<TZelProjectManagerDescriptionForm> dialog(
            TZelRibbonForm::Create<TZelProjectManagerDescriptionForm>(work));
        dialog->ShowModal();
    });
    measureModal(x, QStringLiteral("status"), [&] {
        ZelRunGuarded(pm->Manager, [&] { ZelItemStatus::SetItemStatus(pm->Manager, {TZelItemKind::Document, doc, 0, QStringLiteral("ТП")}); });
    });
    measureModal(x, QStringLiteral("blank"), [&] {
        TZelOrvaFormChangeBlank chooser(work, connection);
        TZelDbOperation op(connection, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select first 1 BNK_ID from DOC_TYPES_BLANKS where DT_ID = 'ТП'"));
        op.Query().Open();
        const QString blank = op.Query().Eof() ? QString() : op.Query().Fields(0).AsString();
        op.Commit();
        if (chooser.LoadBlanks(QStringLiteral("ТП"), blank))
            ZelUi().ExecModal(&chooser);
        else
            say(QStringLiteral("FAILED no blanks"));
    });
    measureModal(x, QStringLiteral("search"), [&] { ZelRunSearch(pm->Manager, connection, false, ZelSearchKindBit(TZelItemKind::Object), {}); });
    // An object another user is editing: the card refuses before it is shown.
    qint64 object = 0;
    {
        TZelDbOperation op(connection, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select first 1 OBJ_UK from OBJ order by OBJ_UK"));
        op.Query().Open();
        object = op.Query().Fields(0).AsLargeInt();
        op.Commit();
    }
    auto other = TZelTestDatabase::ConnectTo(OrvaKernel()->GetDatabasePath());
    ZelExecSql(*other, QStringLiteral("insert into OBJ_EDIT (OBJ_UK) values (%1)").arg(object));
    measureModal(x, QStringLiteral("refusal"), [&] { pm->Manager->EditItem(TZelItemKind::Object, true, object); });
    other->Close();
}

// The project manager as a first start shows it (fitted to the screen), every type listed.
TZelProjectManager *showListed(TZelXInput &x, TZelOrvaMainForm *main)
{
    TZelProjectManagerForm *pm = main->ProjectForm()->ProjectManagerForm;
    pm->show();
    owner(x, QStringLiteral("prjmgr"), pm);
    for (QToolButton *button : pm->Manager->TypeButtons())
        button->setChecked(true);
    pm->Manager->LoadProjects();
    pump(300);
    return pm->Manager;
}

void divider(TZelXInput &x, TZelOrvaMainForm *main)
{
    TZelProjectManager *manager = showListed(x, main);
    QTreeWidget *list = manager->ProjectTree();
    const QRect view = list->viewport()->rect();
    int shown = 0;
    for (QTreeWidgetItem *item = list->topLevelItem(0); item; item = list->itemBelow(item)) {
        const QRect row = list->visualItemRect(item);
        shown += row.top() >= view.top() && row.bottom() <= view.bottom();
    }
    int listed = 0;
    for (QTreeWidgetItem *item = list->topLevelItem(0); item; item = list->itemBelow(item))
        ++listed;
    say(QStringLiteral("ROWS %1 %2").arg(shown).arg(listed));
    shot(QStringLiteral("divider-0"));

    QSplitter *splitter = manager->FilterSplitter();
    for (const int dy : {-80, 80, -40}) {
        const int before = list->height();
        QWidget *handle = splitter->handle(1);
        const QPoint at = handle->mapToGlobal(handle->rect().center());
        x.MoveTo(at);
        pump(100);
        x.Press();
        pump(100);
        for (int step = 1; step <= 10; ++step) {
            x.MoveTo(at + QPoint(0, dy * step / 10));
            pump(30);
        }
        pump(100);
        x.Release();
        pump(300);
        say(QStringLiteral("DRAG %1 %2").arg(dy).arg(list->height() - before));
        shot(QStringLiteral("divider-%1").arg(dy));
    }
}

// The project manager at its first size on the object with warehouse figures: the warehouse
// tab shows every column beside the list.
void warehouse(TZelXInput &x, TZelOrvaMainForm *main)
{
    TZelProjectManager *manager = showListed(x, main);
    QTreeWidget *list = manager->ProjectTree();
    const QList<QTreeWidgetItem *> found =
        list->findItems(QStringLiteral("Круг 40 ГОСТ 2590-2006"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    if (!found.isEmpty())
        list->setCurrentItem(found.first());
    manager->RightTabs()->setCurrentIndex(2);
    pump(300);
    TZelTreeList *tree = manager->Details()->WarehouseTab()->WhsTree;
    say(QStringLiteral("WAREHOUSE %1 %2 %3 %4 %5")
            .arg(tree->GetCount())
            .arg(manager->Details()->WarehouseTab()->ColumnsWidth())
            .arg(tree->viewport()->width())
            .arg(manager->MainSplitter()->widget(0)->width())
            .arg(manager->window()->width()));
    shot(QStringLiteral("warehouse"));
}

} // namespace

int main(int argc, char **argv)
{
    TZelApplication app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    shots = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    TZelXInput x;
    if (!x.Connected() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        say(QStringLiteral("FAILED no X display with XTEST"));
        return 1;
    }
    auto ui = std::make_unique<TStartUpUi>();
    startUpUi = ui.get();
    SetZelUi(std::move(ui));
    QTemporaryDir dir;
    {
        auto kernel = ZelDemoPeerKernel(app, dir.path(), QStringLiteral("ZelORVAWindows"));
        kernel->Run([&] {
            auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
            QTimer::singleShot(300, form, [&, form] {
                startUpUi->started = true;
                say(QStringLiteral("SCREEN %1").arg(rectText(form->screen()->availableGeometry())));
                if (scenario == QLatin1String("dialogs"))
                    dialogs(x, form);
                else if (scenario == QLatin1String("divider"))
                    divider(x, form);
                else if (scenario == QLatin1String("warehouse"))
                    warehouse(x, form);
                say(QStringLiteral("DONE"));
                // Closing asks nothing a real box would wait on.
                startUpUi->started = false;
                ZelPeerEndProduct(form);
            });
            QTimer::singleShot(120000, form, &QCoreApplication::quit);
            return form;
        });
    }
    return 0;
}
