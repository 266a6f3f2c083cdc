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
#include "tests/workspace/peer/ZelScreenPeer.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/search/ZelSearchForm.h"
#include "workspace/search/ZelSearchManager.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kParamTag = 0; // the filter tree's column of the parameter and of "И"/"Или"

void where(TZelSearchManager *manager, TZelBaseNode *orRow)
{
    TZelFilterTreeList *tree = manager->FilterTree();
    TZelHeaderColumnItem *column = tree->GetColumns().FindByTag(kParamTag);
    const TZelTLCellLayout layout = tree->MeasureCell(orRow, column, tree->GetCellRect(orRow, column));
    const TZelRect text = layout.TextRect;
    ZelSayPoint("or", tree->viewport(), QPoint(text.Left + 6, (text.Top + text.Bottom) / 2));
    for (const auto &[name, action] : {std::pair{"collapse", "ActSearchFormFilterCollapseAll"},
                                       std::pair{"expand", "ActSearchFormFilterExpandAll"}})
        if (QToolButton *button = manager->Button(QLatin1String(action)))
            ZelSayPoint(name, button, button->rect().center());
    ZelPeerSay(QStringLiteral("WHERE"));
}

} // namespace

int main(int argc, char **argv)
{
    TZelApplication app(argc, argv);
    QTemporaryDir dir;
    int result = 0;
    try {
        auto kernel = ZelScreenPeerKernel(app, dir.path(), QStringLiteral("ZelORVASearchScreen"));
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
                    for (const QString &line : ZelPeerRequests()) {
                        if (line == QLatin1String("popup")) {
                            ZelSayPopup();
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
                ZelSayReadyWhenActive(search);
            });
            return form;
        });
    } catch (const std::exception &e) {
        ZelPeerSay(QStringLiteral("ERROR %1").arg(ZelPeerOneLine(e)));
        return 1;
    }
    return result;
}
