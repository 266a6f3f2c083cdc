/*
 * Raises OnInitData when a sheet joins the control and OnFreeData when it leaves, either through
 * RemovePage or through the sheet's own destructor. The control's destructor clears both events
 * first.
 */
#include "foundation/ZelPageCtrl.h"

namespace {

TZelPageControl *pageControlOf(QWidget *page)
{
    // QTabWidget keeps its pages in an inner stack widget, so the control is not the direct
    // parent.
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *pc = qobject_cast<TZelPageControl *>(w))
            return pc;
    return nullptr;
}

} // namespace

TZelTabSheet::TZelTabSheet(QWidget *parent) : QWidget(parent) {}

TZelTabSheet::~TZelTabSheet()
{
    if (TZelPageControl *pc = pageControlOf(this))
        pc->sheetGoing(this);
}

TZelPageControl::TZelPageControl(QWidget *parent) : QTabWidget(parent) {}

TZelPageControl::~TZelPageControl()
{
    // The owner may be half gone while its children are freed: no more events.
    OnInitData = nullptr;
    OnFreeData = nullptr;
}

void TZelPageControl::RemovePage(int index)
{
    QWidget *page = widget(index);
    if (!page)
        return;
    if (auto *sheet = qobject_cast<TZelTabSheet *>(page); sheet && OnFreeData)
        OnFreeData(this, sheet);
    removeTab(index);
}

void TZelPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    if (auto *sheet = qobject_cast<TZelTabSheet *>(widget(index)); sheet && OnInitData)
        OnInitData(this, sheet);
}

void TZelPageControl::sheetGoing(TZelTabSheet *sheet)
{
    // A sheet taken out by RemovePage has no index any more, so deleting it later does not fire
    // the event a second time.
    if (indexOf(sheet) >= 0 && OnFreeData)
        OnFreeData(this, sheet);
}

TZelTabSheet *AddTabSheet(TZelPageControl *pageControl)
{
    auto *sheet = new TZelTabSheet(pageControl);
    pageControl->addTab(sheet, QString());
    return sheet;
}
