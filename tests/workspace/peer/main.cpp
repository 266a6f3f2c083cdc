// Another running copy of the workspace on a test database: logs in as the given employee,
// opens the document in a tab and answers on stdout as it goes. Each line on stdin moves it on:
//   <start>  OPENED
//   lock     LOCKED      (the tab in edit mode)
//   save     SAVED       (a changed document saved into its open revision)
//   unlock   UNLOCKED
//   quit     the tab closed, the process ends
#include "data/ZelDBDocument.h"
#include "document/ZelDoc.h"
#include "kernel/ZelConnect.h"
#include "support/ZelFakeUi.h"
#include "tests/support/db/ZelPeer.h"
#include "tests/support/db/ZelTestDatabase.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <QApplication>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    try {
        TZelTestDatabase::InitEngine();
        auto c = ZelPeerConnect(args[1], args[3]);
        TZelFakeUiScope ui;
        const qint64 key = args[4].toLongLong();
        std::unique_ptr<TZelProjectForm> form(TZelRibbonForm::Create<TZelProjectForm>(nullptr, c.get(), args[2]));
        form->OpenItem(nullptr, {TZelItemKind::Document, key, form->Documents().GetLastFile(key), QStringLiteral("ТП")});
        TZelTabSheet *tab = form->FindTab(TZelItemKind::Document, key);
        if (!tab)
            throw TZelException(ui->boxes.isEmpty() ? QStringLiteral("no tab") : ui->boxes.last().text);
        ZelPeerSay(QStringLiteral("OPENED"));
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "lock") {
                form->LockTab(tab);
                ZelPeerSay(QStringLiteral("LOCKED"));
            } else if (line == "save") {
                TZelDoc *doc = TZelProjectForm::TabData(tab)->Doc;
                doc->AddRecord(QStringLiteral("Op"));
                doc->SetRecordFieldText(int(doc->Records().size()) - 1, QStringLiteral("Text"),
                                        QStringLiteral("Правка другой копии"));
                form->SaveTabAction();
                // Anything the copy was told goes to stderr, for the test's log.
                for (const auto &box : ui->boxes)
                    std::fprintf(stderr, "%s\n", qUtf8Printable(box.text));
                ZelPeerSay(QStringLiteral("SAVED"));
            } else if (line == "unlock") {
                form->UnlockTabAction();
                ZelPeerSay(QStringLiteral("UNLOCKED"));
            } else {
                break;
            }
        }
        form->CloseAllTabs();
        form.reset();
        c->Close();
    } catch (const std::exception &e) {
        ZelPeerSay(QStringLiteral("ERROR %1").arg(ZelPeerOneLine(e)));
        return 1;
    }
    return 0;
}
