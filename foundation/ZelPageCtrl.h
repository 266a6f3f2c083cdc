#pragma once
// A page control whose pages carry a data pointer, with events that let the owner attach its
// data when a page is added and release it before the page goes.
#include <QTabWidget>
#include <functional>

class TZelPageControl;

class TZelTabSheet : public QWidget
{
    Q_OBJECT
public:
    explicit TZelTabSheet(QWidget *parent = nullptr);
    // Tells the page control first, so that its free event still sees the page.
    ~TZelTabSheet() override;

    // The owner's data; the control never reads or frees it.
    void *Data = nullptr;
};

using TZelPageControlInitDataEvent = std::function<void(TZelPageControl *sender, QWidget *page)>;
using TZelPageControlFreeDataEvent = std::function<void(TZelPageControl *sender, QWidget *page)>;

class TZelPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TZelPageControl(QWidget *parent = nullptr);
    ~TZelPageControl() override;

    // After a page was inserted, when it is a TZelTabSheet.
    TZelPageControlInitDataEvent OnInitData;
    // Before a page is removed, when it is a TZelTabSheet.
    TZelPageControlFreeDataEvent OnFreeData;

    // Qt's removeTab is not virtual and tabRemoved fires after the page went, so pages are
    // removed through here: the free event first, then the removal.
    void RemovePage(int index);

protected:
    void tabInserted(int index) override;

private:
    friend class TZelTabSheet;
    void sheetGoing(TZelTabSheet *sheet);
};

// A new sheet owned by the page control and made one of its pages (which fires OnInitData).
TZelTabSheet *AddTabSheet(TZelPageControl *pageControl);
