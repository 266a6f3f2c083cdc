// The real main window on the demo database, on whatever display it is given, for the tests
// that click through the X server: opens the demo document "ТП-1" and answers on
// stdout where things are on the screen, in root-window pixels. Each line on stdin is a request:
//   <start>  READY       (the document open for viewing)
//   lock     LOCKED      (in edit mode)
//   unlock   UNLOCKED
//   where    POINT <name> <x> <y> for the places a user right-clicks and the ribbon's "+", then WHERE
//   state    STATE fields=<selected fields> records=<records> editor=<0|1>
//   popup    POPUP <X window of the open popup, 0 for none>
//   quit     the window closes, the process ends
#include "data/ZelDBDocument.h"
#include "data/ZelOrvaMain.h"
#include "document/ZelDoc.h"
#include "document/ZelDocHitTest.h"
#include "foundation/ZelRibbon.h"
#include "tests/workspace/peer/ZelDemoDocumentTab.h"
#include "tests/workspace/peer/ZelScreenPeer.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/prjmgr/ZelProjectManager.h"

#include <QAction>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

void run(TZelOrvaMainForm *form, const char *command)
{
    QAction action;
    action.setObjectName(QString::fromLatin1(command));
    form->ProjectForm()->ExecuteAction(&action);
}

// The centre of the first visible field of the first page that the user may (or may not) edit.
QPoint fieldPoint(TZelDoc &doc, bool editable)
{
    for (const QList<TZelVirtualRecord *> &part : doc.Pages().first()->Parts)
        for (TZelVirtualRecord *record : part)
            for (TZelVirtualField *field : record->Fields)
                if (field->BlankField->Visible() && doc.CheckFieldRight(field, false) == editable) {
                    const TZelRect r = doc.FieldRect(field, doc.RecordRect(record));
                    if (r.Width() > 6 && r.Height() > 6)
                        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
                }
    return QPoint(-1, -1);
}

void where(TZelOrvaMainForm *form, TZelDoc *doc)
{
    QWidget *view = doc->viewport();
    ZelSayPoint("field", view, fieldPoint(*doc, true));
    ZelSayPoint("label", view, fieldPoint(*doc, false));
    const TZelRect page = doc->PageRect(0);
    const TZelRect content = doc->ContentRect(page);
    const QPoint margin = content.Top - page.Top > 4 ? QPoint(content.Left + 5, page.Top + (content.Top - page.Top) / 2)
                                                     : QPoint(page.Left + (content.Left - page.Left) / 2, content.Top + 5);
    ZelSayPoint("margin", view, margin);
    ZelSayPoint("grey", view, page.Left > 8 ? QPoint(page.Left / 2, page.Top + 20) : QPoint((page.Right + view->width()) / 2, page.Top + 20));
    // The ribbon's "+": the button of the command that adds a record.
    if (QAction *add = FindAction(QStringLiteral("ActDocumentRecAdd")))
        for (QToolButton *button : form->findChildren<QToolButton *>())
            if (button->isVisible() && !add->text().isEmpty() && button->text() == add->text()) {
                ZelSayPoint("plus", button, button->rect().center());
                break;
            }
    ZelPeerSay(QStringLiteral("WHERE"));
}

} // namespace

int main(int argc, char **argv)
{
    TZelApplication app(argc, argv);
    QTemporaryDir dir;
    int result = 0;
    try {
        auto kernel = ZelScreenPeerKernel(app, dir.path(), QStringLiteral("ZelORVAScreen"));
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        kernel->Run([&] {
            auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
            QTimer::singleShot(0, form, [&, form] {
                form->setGeometry(40, 60, 1024, 740);
                TZelProjectForm *work = form->ProjectForm();
                TZelTabSheet *tab = ZelOpenDemoDocumentTab(work);
                if (!tab) {
                    ZelPeerSay(QStringLiteral("ERROR no tab"));
                    result = 1;
                    form->close();
                    return;
                }
                work->ProjectManagerForm->hide();
                form->activateWindow();
                TZelDoc *doc = TZelProjectForm::TabData(tab)->Doc;
                QObject::connect(&input, &QSocketNotifier::activated, form, [form, doc, &input] {
                    for (const QString &line : ZelPeerRequests()) {
                        if (line == QLatin1String("lock") || line == QLatin1String("unlock")) {
                            run(form, line == QLatin1String("lock") ? "ActDocumentLock" : "ActDocumentUnLock");
                            ZelPeerSay(doc->ReadOnly == (line == QLatin1String("lock"))
                                           ? QStringLiteral("ERROR ") + line
                                           : line.toUpper() + QStringLiteral("ED"));
                        } else if (line == QLatin1String("popup")) {
                            ZelSayPopup();
                        } else if (line == QLatin1String("where")) {
                            where(form, doc);
                        } else if (line == QLatin1String("state")) {
                            ZelPeerSay(QStringLiteral("STATE fields=%1 records=%2 editor=%3")
                                           .arg(doc->SelectedFields.size())
                                           .arg(doc->Records().size())
                                           .arg(doc->Editor() ? 1 : 0));
                        } else {
                            input.setEnabled(false);
                            doc->ChangeModified(false);
                            form->close();
                            return;
                        }
                    }
                });
                // Ready once the window is on screen: the splash window closes first.
                ZelSayReadyWhenActive(form);
            });
            return form;
        });
    } catch (const std::exception &e) {
        ZelPeerSay(QStringLiteral("ERROR %1").arg(ZelPeerOneLine(e)));
        return 1;
    }
    return result;
}
