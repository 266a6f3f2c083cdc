// A new user's walk through the workspace on the demo database, with the real main window on
// a display: open a demo document (through the project manager's open callback), lock it,
// type into a field, save a revision, unlock and close. Each step is grabbed to a PNG in the
// folder given; the answers to the questions come from a scripted user, and what the user was
// told is printed.
#include "data/ZelDBDocument.h"
#include "data/ZelOrvaMain.h"
#include "database/ZelDbScripts.h"
#include "document/ZelDoc.h"
#include "document/ZelDocEditors.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "tests/workspace/peer/ZelScreenPeer.h"
#include "tests/support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"
#include "support/ZelWindowInput.h"
#include "support/x11/ZelXInput.h"
#include "tests/workspace/peer/ZelDemoDocumentTab.h"

#include <QAction>
#include <QApplication>
#include <QPrintDialog>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <functional>

namespace {

class TWalkUser : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &, const QString &text, QMessageBox::Icon,
                                           QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        std::printf("told: %s\n", qUtf8Printable(text));
        told << text;
        return QMessageBox::Yes;
    }
    int ExecModal(QDialog *dialog) override
    {
        if (auto *d = dynamic_cast<TZelProjectManagerDescriptionForm *>(dialog)) {
            // Typed as the user types it, into whatever has the keyboard when the dialog opens.
            ZelShowActive(d);
            ZelTypeText(d, QStringLiteral("Первая правка"));
            Shot(QStringLiteral("5-description"), d);
            if (d->isVisible())
                d->OkClick();
            return d->ModalResult();
        }
        if (auto *print = qobject_cast<QPrintDialog *>(dialog)) {
            // The page behind the open print dialog, then the dialog; cancelled.
            print->show();
            if (QWidget *behind = print->parentWidget() ? print->parentWidget()->window() : nullptr)
                Shot(QStringLiteral("2c-print-behind"), behind);
            Shot(QStringLiteral("2c-print-dialog"), print);
            print->hide();
            return QDialog::Rejected;
        }
        return 0;
    }
    void Shot(const QString &name, QWidget *window)
    {
        QCoreApplication::processEvents();
        window->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
        std::printf("shot: %s\n", qUtf8Printable(name));
    }
    QString shots;
    QStringList told;
};

void run(TZelOrvaMainForm *form, const char *command)
{
    QAction action;
    action.setObjectName(QString::fromLatin1(command));
    form->ProjectForm()->ExecuteAction(&action);
}

} // namespace

int main(int argc, char **argv)
{
    TZelApplication app(argc, argv);
    const QString shots = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(shots);
    auto owned = std::make_unique<TWalkUser>();
    TWalkUser *user = owned.get();
    user->shots = shots;
    SetZelUi(std::move(owned));
    QTemporaryDir dir;
    int failures = 0;
    std::function<void()> walk;
    {
        auto kernel = ZelDemoPeerKernel(app, dir.path(), QStringLiteral("ZelORVAWalk"));
        kernel->Run([&] {
            auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
            walk = [&, form] {
                // The walk starts once the window is on screen, over the start window that
                // closes a second after it came.
                QWidget *under = form->isVisible() ? QApplication::widgetAt(form->mapToGlobal(form->rect().center())) : nullptr;
                if (!under || under->window() != form) {
                    QTimer::singleShot(100, form, walk);
                    return;
                }
                form->resize(1024, 740);
                TZelProjectForm *work = form->ProjectForm();
                TZelDBDocument &docs = work->Documents();
                const qint64 key = ZelDemoDocumentKey(work);
                user->Shot(QStringLiteral("0-empty"), form);
                TZelTabSheet *tab = ZelOpenDemoDocumentTab(work);
                if (!tab) {
                    std::printf("FAILED: no tab\n");
                    ++failures;
                    form->close();
                    return;
                }
                TZelDoc *doc = TZelProjectForm::TabData(tab)->Doc;
                user->Shot(QStringLiteral("1-opened"), form);
                run(form, "ActDocumentLock");
                failures += doc->ReadOnly;
                user->Shot(QStringLiteral("2-locked"), form);
                // A right click on the operation's name opens the document's menu; a left
                // click there opens its editor over the field alone.
                TZelVirtualField *name = nullptr;
                for (TZelVirtualRecord *record : doc->Records())
                    for (TZelVirtualField *field : record->Fields)
                        if (!name && field->BlankField->Style() == fsList && doc->CheckFieldRight(field, false))
                            name = field;
                if (name) {
                    const TZelRect r = doc->FieldRect(name, doc->RecordRect(name->Record));
                    const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
                    // Clicked through the X server, and the menu counts as shown only when the
                    // server has its window mapped.
                    QWidget *menu = nullptr;
                    const QPoint global = doc->viewport()->mapToGlobal(at);
                    bool shown = false;
                    if (const QString why = TZelXInput::Unavailable(); why.isEmpty()) {
                        TZelXInput x(qEnvironmentVariable("DISPLAY"));
                        // The user looks at the document's window: nothing of the manager's over it.
                        work->ProjectManagerForm->hide();
                        form->raise();
                        form->activateWindow();
                        TZelXInput::WaitFor([&] { return QApplication::activeWindow() == form; }, 3000);
                        TZelXInput::WaitFor([&] {
                            QWidget *under = QApplication::widgetAt(global);
                            return under && (under == doc->viewport() || doc->viewport()->isAncestorOf(under));
                        }, 5000);
                        shown = x.Connected() && (x.ClickAt(global.x(), global.y(), 3), TZelXInput::WaitFor([&] {
                            menu = QApplication::activePopupWidget();
                            QWindow *window = menu ? menu->windowHandle() : nullptr;
                            return window && x.OnScreen(uint32_t(window->winId()));
                        }, 3000));
                    } else {
                        std::printf("not checked on screen: %s\n", qUtf8Printable(why));
                        ZelClickAt(doc->viewport(), at, Qt::RightButton);
                        QCoreApplication::processEvents();
                        menu = QApplication::activePopupWidget();
                        shown = menu != nullptr;
                    }
                    if (shown) {
                        user->Shot(QStringLiteral("2a-menu"), menu);
                    } else {
                        // What was on the screen instead.
                        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(shots).filePath(QStringLiteral("2a-screen.png")));
                        std::printf("FAILED: no context menu on screen (open popup: %s; at %d,%d: %s)\n",
                                    menu ? menu->metaObject()->className() : "none", global.x(), global.y(),
                                    QApplication::widgetAt(global) ? QApplication::widgetAt(global)->metaObject()->className() : "nothing");
                    }
                    failures += !shown;
                    if (menu)
                        menu->close();
                    ZelClickAt(doc->viewport(), at);
                    user->Shot(QStringLiteral("2b-memo"), form);
                    doc->EditField(nullptr);
                }
                run(form, "ActDocumentPrint");
                if (doc->FirstEditableField() && doc->ActiveField) {
                    doc->EditField(doc->ActiveField);
                    if (TZelFieldEditor *editor = doc->Editor())
                        for (const QChar c : QStringLiteral("Токарная 1")) {
                            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                            QCoreApplication::sendEvent(editor->Widget(), &press);
                        }
                }
                user->Shot(QStringLiteral("3-typed"), form);
                const int before = docs.GetLastFile(key);
                run(form, "ActDocumentSaveAs");
                failures += docs.GetLastFile(key) == before;
                user->Shot(QStringLiteral("4-saved"), form);
                run(form, "ActDocumentUnLock");
                failures += !doc->ReadOnly;
                user->Shot(QStringLiteral("6-unlocked"), form);
                run(form, "ActDocumentClose");
                failures += work->PageControl->count() != 0;
                user->Shot(QStringLiteral("7-closed"), form);
                // The work-centre item dialog, as the work-centre commands show it.
                std::unique_ptr<TZelProjectManagerWcrItemForm> item(
                    TZelRibbonForm::Create<TZelProjectManagerWcrItemForm>(form));
                item->IdEdit->setText(QStringLiteral("Ц-01"));
                item->NameEdit->setText(QStringLiteral("Механический цех"));
                item->show();
                user->Shot(QStringLiteral("8-workcentre-item"), item.get());
                item.reset();
                form->close();
            };
            QTimer::singleShot(300, form, walk);
            QTimer::singleShot(60000, form, &QCoreApplication::quit);
            return form;
        });
    }
    std::printf("%s\n", failures ? "WALK FAILED" : "WALK DONE");
    return failures ? 1 : 0;
}
