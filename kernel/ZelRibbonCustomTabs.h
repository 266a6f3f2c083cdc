#pragma once
// The Help tab, last on the main window's ribbon: the visual style, the log window, the site,
// the user manual, the channel, technical support and the about window. It binds to no action,
// so every employee has it.
#include "foundation/ZelRibbonBar.h"

#include <QUrl>
#include <functional>

class QMenu;
class QToolButton;

// Called later on the main thread when a handler that started could not open the address.
using TZelUrlFailure = std::function<void()>;
// Opens an address with the desktop's handler (tests replace it): false when it did not start;
// failed, when given, is called if it fails afterwards. ZelSetUrlOpener returns the previous one.
using TZelUrlOpener = std::function<bool(const QUrl &, const TZelUrlFailure &failed)>;
TZelUrlOpener ZelSetUrlOpener(TZelUrlOpener opener);
// The opener the program uses: the desktop's handler, quiet, no child of ours left behind; its
// failure status (nothing can open the address) is reported through failed.
bool ZelOpenUrlWithDesktop(const QUrl &url, const TZelUrlFailure &failed = {});
// Only http and https addresses open; anything else is refused.
bool ZelOpenWebAddress(const QString &address, const TZelUrlFailure &failed = {});
// "mailto:" built from the address itself; an address with a query, blanks or several "@" is refused.
bool ZelOpenMailAddress(const QString &address, const TZelUrlFailure &failed = {});

class TZelRibbonHelpTab : public TZelRibbonTab
{
    Q_OBJECT
public:
    explicit TZelRibbonHelpTab(QWidget *parent = nullptr);
    ~TZelRibbonHelpTab() override;

    bool DebugEnabled() const;
    void SetDebugEnabled(bool enabled);

    void StyleChanged() override;
    virtual void AboutClick();
    virtual void DebugClick();
    virtual void SiteClick();
    virtual void StylesClick();
    virtual void SupportClick();
    virtual void ManualClick();
    virtual void ChannelClick();
    // Menu items only; any other sender is ignored.
    virtual void StyleItemClick(QObject *sender);
    virtual void FillStylesMenu();

    QMenu *StylesMenu() const { return m_stylesMenu; }
    QToolButton *StylesButton() const { return m_styles; }
    QToolButton *DebugButton() const { return m_debug; }
    QToolButton *ChannelButton() const { return m_channel; }
    QToolButton *SiteButton() const { return m_site; }
    QToolButton *ManualButton() const { return m_manual; }
    QToolButton *SupportButton() const { return m_support; }
    QToolButton *AboutButton() const { return m_about; }

private:
    // The address opened, or a box that says it could not be, now or when the opener fails.
    void openAddress(const QString &value, bool mail);
    QToolButton *newButton(TZelRibbonGroup *group, const QString &caption, const QString &glyph,
                           const QString &address, void (TZelRibbonHelpTab::*click)());

    QToolButton *m_styles, *m_debug, *m_channel, *m_site, *m_manual, *m_support, *m_about;
    TZelRibbonGroup *m_settingsGroup, *m_helpGroup, *m_aboutGroup;
    QMenu *m_stylesMenu;
};
