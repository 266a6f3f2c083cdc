// A running copy of a client kernel for tests that signal it: the kernel on the given program
// folder and database, the main window shell, and by the mode (fourth argument):
//   modal     a modal window over the main window;
//   font      a required font that is not installed, so the start-up shows its font box;
//   modified  the main window's close asks whether to save, as with a modified document;
//   update    the folder's "Repository/updates.txt" offers updates to install by its "orvaupd";
//   update-yes  as update, and the question is answered "Yes" with a click (ANSWER YES).
// Says READY on stdout once the main window (and the modal window) is up, with LOGGED-IN when
// the login succeeded (the test itself keeps off the database while the copy runs); says BOX and
// the box's text whenever a modal box comes up, and the close question's answer as ANSWER.
#include "foundation/ZelSignals.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace {

const char *ready()
{
    return ClientKernel()->Connection()->Login() ? "READY LOGGED-IN" : "READY";
}

void say(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    ZelWatchTerminationSignals(); // as orva's main does
    TZelApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args.value(3);
    // Every box that comes up, at any stage: the tests signal the copy while it waits in one.
    QPointer<QWidget> lastBox;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&lastBox, mode] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box || box == lastBox || !box->isVisible())
            return;
        lastBox = box;
        say(QStringLiteral("BOX ") + box->text().section(QLatin1Char('\n'), 0, 0).simplified());
        if (mode == QStringLiteral("update-yes") && box->button(QMessageBox::Yes)) {
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            const QPointF centre = QRectF(yes->rect()).center();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent click(type, centre, yes->mapToGlobal(centre), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(yes, &click);
            }
            say(QStringLiteral("ANSWER YES"));
        }
    });
    boxes.start(20);
    int exitCode = 0;
    {
        TZelAppClientKernel kernel(&app);
        kernel.SetProgramDir(args[1]);
        kernel.SetAppName(args[2]);
        kernel.SetAppID(QStringLiteral("ORVA"));
        kernel.DatabaseFileName = QStringLiteral("orva.fdb");
        if (mode == QStringLiteral("font"))
            kernel.RequiredFonts = QStringList{QStringLiteral("Zel Font That Is Not Installed")};
        if (mode.startsWith(QStringLiteral("update"))) {
            kernel.SiteUpdates = kernel.ProgramDir() + QStringLiteral("Repository/updates.txt");
            kernel.SiteUpdateExe = QStringLiteral("orvaupd");
        }
        exitCode = kernel.Run([mode] {
            auto *form = TZelRibbonForm::Create<TZelAppMainForm>();
            form->setObjectName(QStringLiteral("PeerMainForm"));
            form->setGeometry(123, 45, 640, 480);
            if (mode == QStringLiteral("modified")) {
                form->OnCloseQuery = [form] {
                    const QMessageBox::StandardButton answer =
                        ZelAskYesNoCancel(form, QStringLiteral("Peer"), QStringLiteral("Сохранить изменения?"));
                    say(QStringLiteral("ANSWER %1").arg(answer == QMessageBox::Yes  ? "YES"
                                                        : answer == QMessageBox::No ? "NO"
                                                                                    : "CANCEL"));
                    return answer != QMessageBox::Cancel;
                };
            }
            // Once the message loop shows the window, as a user's command would open a dialog.
            auto *poll = new QTimer(form);
            QObject::connect(poll, &QTimer::timeout, form, [form, poll, mode] {
                if (!form->isVisible())
                    return;
                poll->stop();
                if (mode != QStringLiteral("modal")) {
                    say(QString::fromLatin1(ready()));
                    return;
                }
                QDialog dialog(form);
                QTimer::singleShot(0, &dialog, [] { say(QString::fromLatin1(ready())); });
                dialog.exec();
            });
            poll->start(10);
            return form;
        });
    }
    say(QStringLiteral("END %1").arg(exitCode));
    return exitCode;
}
