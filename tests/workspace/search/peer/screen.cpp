// The search window "Поиск" on the demo database, on whatever display it is given, for the
// tests that click through the X server: its filter holds a condition on "Обозначение" with a
// further condition "Или" under it. Answers on stdout where things are on the screen, in
// root-window pixels. Each line on stdin is a request:
//   <start>  READY       (the window on screen and active)
//   where    POINT <name> <x> <y> for the "Или" cell ("or"), the "−" and "+" buttons ("collapse",
//            "expand"), then WHERE
//   state    STATE editing=<0|1> editor=<0|1 the editor shown> shown=<0|1 the "Или" row shown>
//   popup    POPUP <X window of the open popup, 0 for none>
//   quit     the windows close, the process ends
#include "database/ZelDbScripts.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "tests/support/db/ZelPeer.h"
#include "tests/support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/search/ZelSearchForm.h"
#include "workspace/search/ZelSearchManager.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <unistd.h>

namespace {

// Every question is answered yes; nothing modal blocks.
class TScreenUser : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &, const QString &text, QMessageBox::Icon,
                                           QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        std::fprintf(stderr, "told: %s\n", qUtf8Printable(text));
        return QMessageBox::Yes;
    }
    int ExecModal(QDialog *) override { return 0; }
};

constexpr int kParamTag = 0; // the filter tree's column of the parameter and of "И"/"Или"

void say(const char *name, QWidget *widget, const QPoint &at)
{
    const QPoint g = widget->mapToGlobal(at);
    ZelPeerSay(QStringLiteral("POINT %1 %2 %3").arg(QLatin1String(name)).arg(g.x()).arg(g.y()));
}

void where(TZelSearchManager *manager, TZelBaseNode *orRow)
{
    TZelFilterTreeList *tree = manager->FilterTree();
    TZelHeaderColumnItem *column = tree->GetColumns().FindByTag(kParamTag);
    const TZelTLCellLayout layout = tree->MeasureCell(orRow, column, tree->GetCellRect(orRow, column));
    const TZelRect text = layout.TextRect;
    say("or", tree->viewport(), QPoint(text.Left + 6, (text.Top + text.Bottom) / 2));
    for (const auto &[name, action] : {std::pair{"collapse", "ActSearchFormFilterCollapseAll"},
                                       std::pair{"expand", "ActSearchFormFilterExpandAll"}})
        if (QToolButton *button = manager->Button(QLatin1String(action)))
            say(name, button, button->rect().center());
    ZelPeerSay(QStringLiteral("WHERE"));
}

} // namespace

int main(int argc, char **argv)
{
    TZelApplication app(argc, argv);
    SetZelUi(std::make_unique<TScreenUser>());
    TZelTestDatabase::InitEngine();
    QTemporaryDir dir;
    int result = 0;
    try {
        auto kernel = std::make_unique<TZelORVAKernel>(&app);
        kernel->SetProgramDir(dir.path());
        ZelOrvaSetIdentity(*kernel);
        ZelOrvaBindKernel(*kernel);
        kernel->SetAppName(QStringLiteral("ZelORVASearchScreen%1").arg(QCoreApplication::applicationPid()));
        {
            TZelConnection c;
            ZelCreateDemoDatabase(&c, kernel->GetDatabasePath(), TZelTestDatabase::UserName(), kernel->GetSecretsFileName());
            c.Close();
        }
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QPointer<TZelSearchForm> search;
        kernel->Run([&] {
            auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
            QTimer::singleShot(0, form, [&, form] {
                form->setGeometry(40, 60, 1024, 740);
                search = TZelRibbonForm::Create<TZelSearchForm>(form);
                search->setWindowModality(Qt::ApplicationModal);
                if (!search->SetKinds(false, ZelSearchKindBit(TZelItemKind::Document))) {
                    ZelPeerSay(QStringLiteral("ERROR nothing built"));
                    result = 1;
                    form->close();
                    return;
                }
                TZelSearchManager *manager = search->Manager();
                TZelFilterTreeList *tree = manager->FilterTree();
                tree->AddCondition(nullptr, 1, QStringLiteral("ТП"), QStringLiteral("Содержит"),
                                   QStringLiteral("Обозначение"), QStringLiteral("OBJ_ID"));
                TZelBaseNode *orRow = tree->AddConditionRow();
                if (!orRow) {
                    ZelPeerSay(QStringLiteral("ERROR no row"));
                    result = 1;
                    form->close();
                    return;
                }
                // Nothing focused: the user's click picks the cell.
                tree->ClearSelection();
                search->setGeometry(120, 100, 900, 640);
                search->show();
                search->activateWindow();
                QObject::connect(&input, &QSocketNotifier::activated, form, [form, &search, manager, tree, orRow, &input] {
                    char buffer[256];
                    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                    const QStringList lines = n > 0 ? QString::fromUtf8(buffer, int(n)).split(u'\n', Qt::SkipEmptyParts)
                                                    : QStringList{QStringLiteral("quit")};
                    for (const QString &line : lines) {
                        if (line == QLatin1String("popup")) {
                            // Which window Qt holds open; whether it is on screen is the server's to say.
                            QWidget *popup = QApplication::activePopupWidget();
                            QWindow *window = popup ? popup->windowHandle() : nullptr;
                            ZelPeerSay(QStringLiteral("POPUP %1").arg(window ? window->winId() : 0));
                        } else if (line == QLatin1String("where")) {
                            where(manager, orRow);
                        } else if (line == QLatin1String("state")) {
                            auto *editor = qobject_cast<QWidget *>(tree->Editor().Editor());
                            ZelPeerSay(QStringLiteral("STATE editing=%1 editor=%2 shown=%3")
                                           .arg(tree->IsEditing() ? 1 : 0)
                                           .arg(editor && editor->isVisible() ? 1 : 0)
                                           .arg(orRow->Visible() ? 1 : 0));
                        } else {
                            input.setEnabled(false);
                            if (search)
                                search->close();
                            form->close();
                            return;
                        }
                    }
                });
                // Ready once the window is on screen and active.
                auto *wait = new QTimer(form);
                QObject::connect(wait, &QTimer::timeout, form, [&search, wait] {
                    if (!search || !search->isVisible() || !search->windowHandle() ||
                        !search->windowHandle()->isExposed() || QApplication::activeWindow() != search)
                        return;
                    wait->stop();
                    wait->deleteLater();
                    ZelPeerSay(QStringLiteral("READY"));
                });
                wait->start(100);
            });
            return form;
        });
    } catch (const std::exception &e) {
        ZelPeerSay(QStringLiteral("ERROR %1").arg(ZelPeerOneLine(e)));
        return 1;
    }
    return result;
}
