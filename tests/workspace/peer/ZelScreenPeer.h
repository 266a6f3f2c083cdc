#pragma once
// What the screen peers share: the product on a demo database of its own, on whatever display
// it is given, answering the test's requests (one a line on stdin) on stdout.
#include "database/ZelDbScripts.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "tests/support/db/ZelPeer.h"
#include "tests/support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

#include <cstdio>
#include <memory>

// Every question is answered yes; nothing modal blocks.
class TZelScreenUser : public TZelUiServices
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

// The product's kernel on a new demo database in the folder, with the user the peer installed;
// the name is made the process's own.
inline std::unique_ptr<TZelORVAKernel> ZelDemoPeerKernel(TZelApplication &app, const QString &folder,
                                                        const QString &name)
{
    TZelTestDatabase::InitEngine();
    auto kernel = std::make_unique<TZelORVAKernel>(&app);
    kernel->SetProgramDir(folder);
    ZelOrvaSetIdentity(*kernel);
    ZelOrvaBindKernel(*kernel);
    kernel->SetAppName(name + QString::number(QCoreApplication::applicationPid()));
    TZelConnection c;
    ZelCreateDemoDatabase(&c, kernel->GetDatabasePath(), TZelTestDatabase::UserName(), kernel->GetSecretsFileName());
    c.Close();
    return kernel;
}

// The same with the answering user.
inline std::unique_ptr<TZelORVAKernel> ZelScreenPeerKernel(TZelApplication &app, const QString &folder,
                                                          const QString &name)
{
    SetZelUi(std::make_unique<TZelScreenUser>());
    return ZelDemoPeerKernel(app, folder, name);
}

// The requests waiting on stdin; "quit" once it has ended.
inline QStringList ZelPeerRequests()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    return n > 0 ? QString::fromUtf8(buffer, int(n)).split(u'\n', Qt::SkipEmptyParts) : QStringList{QStringLiteral("quit")};
}

// "POINT <name> <x> <y>": a point of the widget in root-window pixels.
inline void ZelSayPoint(const char *name, QWidget *widget, const QPoint &at)
{
    const QPoint g = widget->mapToGlobal(at);
    ZelPeerSay(QStringLiteral("POINT %1 %2 %3").arg(QLatin1String(name)).arg(g.x()).arg(g.y()));
}

// "POPUP <X window of the popup Qt holds open, 0 for none>": whether it is on screen is the
// server's to say.
inline void ZelSayPopup()
{
    QWidget *popup = QApplication::activePopupWidget();
    QWindow *window = popup ? popup->windowHandle() : nullptr;
    ZelPeerSay(QStringLiteral("POPUP %1").arg(window ? window->winId() : 0));
}

// "READY" once the window is on screen and the active one.
inline void ZelSayReadyWhenActive(QWidget *window)
{
    auto *wait = new QTimer(window);
    QObject::connect(wait, &QTimer::timeout, window, [window, wait] {
        if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed() ||
            QApplication::activeWindow() != window)
            return;
        wait->stop();
        wait->deleteLater();
        ZelPeerSay(QStringLiteral("READY"));
    });
    wait->start(100);
}

// Ends the product after a peer's scene: the project manager hidden, the main window closed, and
// the loop asked to end again until it has (the start-up may still be in its last pause, before
// the program's loop runs).
inline void ZelPeerEndProduct(TZelOrvaMainForm *form)
{
    form->ProjectForm()->ProjectManagerForm->hide();
    form->close();
    auto *again = new QTimer(qApp);
    QObject::connect(again, &QTimer::timeout, qApp, &QCoreApplication::quit);
    again->start(200);
}
