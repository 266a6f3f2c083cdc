/*
 * Wraps the search manager in a modal window and turns an accepted pick into the dialog's result.
 * The manager reports a pick to ChooseItem, which asks the caller's callback, stores the item and
 * closes the window. ZelRunSearch creates the form, sets the callback and kinds, and copies the
 * stored item out.
 */
#include "workspace/search/ZelSearchForm.h"

#include "foundation/ZelColor.h"
#include "foundation/ZelConf.h"
#include "kernel/ZelAppKernel.h"
#include "workspace/search/ZelSearchManager.h"

#include <QApplication>
#include <QVBoxLayout>
#include <memory>

namespace {

TZelConfigFile *config()
{
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

} // namespace

TZelSearchForm::TZelSearchForm(QWidget *owner, TZelConnection *connection) : TZelRibbonForm(owner)
{
    setWindowTitle(QStringLiteral("Поиск"));
    setObjectName(TZelSearchManager::Section());
    setGeometry(0, 0, 800, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_manager = new TZelSearchManager(this, connection);
    layout->addWidget(m_manager);
    m_manager->OnChoose = [this](QObject *sender, const TZelItemRef &item, bool &accept) {
        ChooseItem(sender, item, accept);
    };
    if (TZelConfigFile *c = config())
        c->ReadForm(this);
}

TZelSearchForm::~TZelSearchForm()
{
    // The window's own placement is written before the manager is deleted and writes its settings.
    if (TZelConfigFile *c = config())
        c->WriteForm(this);
    // The manager's tear-down writes its layout.
    delete m_manager;
    m_manager = nullptr;
}

bool TZelSearchForm::SetKinds(bool showRevisions, int kinds)
{
    m_manager->ShowRevisions = showRevisions;
    return m_manager->SetKinds(kinds);
}

void TZelSearchForm::ApplyStyle()
{
    TZelRibbonForm::ApplyStyle();
    // Null before the constructor has made the manager and after the destructor has deleted it.
    if (!m_manager)
        return;
    QPalette pal = m_manager->palette();
    pal.setColor(QPalette::Window, ZelColorToQColor(ZelRibbonStyleManager().GetAppColor(),
                                                    QApplication::palette(m_manager).color(QPalette::Window)));
    m_manager->setPalette(pal);
    m_manager->setAutoFillBackground(true);
}

void TZelSearchForm::ChooseItem(QObject *sender, const TZelItemRef &item, bool &accept)
{
    // Without a callback, accept keeps the value it came with.
    if (OnChoose)
        OnChoose(sender, item, accept);
    if (!accept)
        return;
    // Stored before the window closes, because ZelRunSearch reads it once ShowModal returns.
    Chosen = item;
    SetModalResult(mrOk);
}

bool ZelRunSearch(QWidget *owner, TZelConnection *connection, bool showRevisions, int kinds,
                  const TZelSearchChooseEvent &onChoose, TZelItemRef *chosen)
{
    std::unique_ptr<TZelSearchForm> form(TZelRibbonForm::Create<TZelSearchForm>(owner, connection));
    form->OnChoose = onChoose;
    form->SetKinds(showRevisions, kinds);
    if (form->ShowModal() != mrOk)
        return false;
    // On cancel the caller's item is left untouched.
    if (chosen)
        *chosen = form->Chosen;
    return true;
}
