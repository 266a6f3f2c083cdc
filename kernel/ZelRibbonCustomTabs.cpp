#include "kernel/ZelRibbonCustomTabs.h"

#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>

bool ZelOpenUrlWithDesktop(const QUrl &url)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener, started on its own: nothing is left for this program to wait for, and
    // what the opener or the browser prints stays off the user's terminal.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty()
        && ZelStartDetached(opener, {QString::fromLatin1(url.toEncoded())}, QString(), nullptr, true);
#else
    return QDesktopServices::openUrl(url);
#endif
}

namespace {

TZelUrlOpener &urlOpener()
{
    static TZelUrlOpener opener = ZelOpenUrlWithDesktop;
    return opener;
}

QString address(const QString &value)
{
    return value.trimmed();
}

// A click that opens nothing (no browser or mail program, or an address we refuse) says so.
void showUnopened(QWidget *owner, const QString &value)
{
    ZelShowError(owner, TZelAppKernel::GetCaption(),
                 QStringLiteral("Не удалось открыть адрес:\r\n%1").arg(address(value)));
}

} // namespace

TZelUrlOpener ZelSetUrlOpener(TZelUrlOpener opener)
{
    TZelUrlOpener previous = urlOpener();
    urlOpener() = opener ? std::move(opener) : ZelOpenUrlWithDesktop;
    return previous;
}

bool ZelOpenWebAddress(const QString &text)
{
    const QUrl url(address(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return urlOpener()(url);
}

bool ZelOpenMailAddress(const QString &text)
{
    static const QRegularExpression mail(QStringLiteral("^[^\\s@?&#/:;,<>\"]+@[^\\s@?&#/:;,<>\"]+$"));
    const QString value = address(text);
    if (!mail.match(value).hasMatch())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(value);
    return urlOpener()(url);
}

TZelRibbonHelpTab::TZelRibbonHelpTab(QWidget *parent) : TZelRibbonTab(parent)
{
    SetCaption(rshelp);
    TZelAppKernel *kernel = AppKernel();
    const QString channel = kernel ? kernel->TelegramChannel : QString();
    const QString site = kernel ? kernel->Site() : QString();
    const QString manual = kernel ? kernel->UserManual : QString();
    const QString email = kernel ? kernel->Email : QString();

    m_settingsGroup = AddGroup(this);
    m_settingsGroup->SetCaption(rssettings);
    m_settingsGroup->resize(100, m_settingsGroup->height());
    m_styles = newButton(m_settingsGroup, rsstyles, QStringLiteral("Styles"), QString(), &TZelRibbonHelpTab::StylesClick);
    m_debug = newButton(m_settingsGroup, rsdebug, QStringLiteral("Debug"), QString(), &TZelRibbonHelpTab::DebugClick);
    AnchorControl(m_styles, akLeft, 10, m_settingsGroup, asrLeft);
    AnchorControl(m_styles, akTop, 4, m_settingsGroup, asrTop);
    AnchorControl(m_debug, akLeft, 0, m_styles, asrLeft);
    AnchorControl(m_debug, akTop, 3, m_styles, asrBottom);

    m_helpGroup = AddGroup(this);
    m_helpGroup->SetCaption(rshelp);
    m_helpGroup->resize(350, m_helpGroup->height());
    m_channel = newButton(m_helpGroup, rstelegramchannel, QStringLiteral("Telegram"), channel, &TZelRibbonHelpTab::ChannelClick);
    m_site = newButton(m_helpGroup, rssite, QStringLiteral("Site"), site, &TZelRibbonHelpTab::SiteClick);
    m_manual = newButton(m_helpGroup, rsusermanual, QStringLiteral("PDF"), manual, &TZelRibbonHelpTab::ManualClick);
    AnchorControl(m_channel, akLeft, 10, m_helpGroup, asrLeft);
    AnchorControl(m_channel, akTop, 4, m_helpGroup, asrTop);
    AnchorControl(m_site, akLeft, 0, m_channel, asrLeft);
    AnchorControl(m_site, akTop, 3, m_channel, asrBottom);
    TZelRibbonSeparator *separator = AddSeparator(m_helpGroup, m_channel);
    AnchorControl(m_manual, akLeft, 10, separator, asrRight);
    AnchorControl(m_manual, akTop, 4, m_helpGroup, asrTop);
    m_channel->setEnabled(!address(channel).isEmpty());
    m_site->setEnabled(!address(site).isEmpty());
    m_manual->setEnabled(!address(manual).isEmpty());

    m_aboutGroup = AddGroup(this);
    m_aboutGroup->SetCaption(rsaboutproject);
    m_aboutGroup->resize(200, m_aboutGroup->height());
    m_support = newButton(m_aboutGroup, rssupport, QStringLiteral("About"), email, &TZelRibbonHelpTab::SupportClick);
    m_about = newButton(m_aboutGroup, rsaboutproject, QStringLiteral("About"), QString(), &TZelRibbonHelpTab::AboutClick);
    AnchorControl(m_support, akLeft, 10, m_aboutGroup, asrLeft);
    AnchorControl(m_support, akTop, 4, m_aboutGroup, asrTop);
    AnchorControl(m_about, akLeft, 0, m_support, asrLeft);
    AnchorControl(m_about, akTop, 3, m_support, asrBottom);

    // The widths above where the buttons fit, else the buttons' (fonts differ in width).
    for (TZelRibbonGroup *group : {m_settingsGroup, m_helpGroup, m_aboutGroup}) {
        const int width = group->width();
        ZelAutoSizeToContent(group);
        group->resize(std::max(width, group->width()), group->height());
    }

    m_stylesMenu = new QMenu(this);
    connect(m_stylesMenu, &QMenu::aboutToShow, this, [this] { FillStylesMenu(); });
    StyleChanged();
}

TZelRibbonHelpTab::~TZelRibbonHelpTab() = default;

QToolButton *TZelRibbonHelpTab::newButton(TZelRibbonGroup *group, const QString &caption, const QString &glyph,
                                          const QString &link, void (TZelRibbonHelpTab::*click)())
{
    auto *button = new QToolButton(group);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(caption);
    QImage picture;
    LoadGlyph(ZelBitmapContainer(), picture, QStringLiteral("24x24"), glyph);
    if (!picture.isNull()) {
        button->setIcon(QIcon(QPixmap::fromImage(ZelTransparentGlyph(picture))));
        button->setIconSize(picture.size());
    }
    const QString trimmed = address(link);
    button->setToolTip(trimmed.isEmpty() ? caption : caption + QLatin1Char('\n') + trimmed);
    button->setFixedHeight(28);
    button->adjustSize();
    button->setFixedHeight(28);
    ZelSetAutoSize(button, true);
    connect(button, &QToolButton::clicked, this, [this, click] { ZelRunGuarded(this, [this, click] { (this->*click)(); }); });
    button->show();
    return button;
}

bool TZelRibbonHelpTab::DebugEnabled() const
{
    return m_debug->isEnabled();
}

void TZelRibbonHelpTab::SetDebugEnabled(bool enabled)
{
    m_debug->setEnabled(enabled);
}

void TZelRibbonHelpTab::StyleChanged()
{
    TZelRibbonTab::StyleChanged();
    TZelRibbonStyleManager *manager = ZelRibbonStyleManagerIfAlive();
    const QColor color = ZelColorToQColor(manager ? manager->GetBarFontColor() : 0, Qt::black);
    for (QToolButton *button : {m_styles, m_debug, m_channel, m_site, m_manual, m_support, m_about}) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, color);
        palette.setColor(QPalette::WindowText, color);
        button->setPalette(palette);
    }
}

void TZelRibbonHelpTab::StylesClick()
{
    m_stylesMenu->popup(QCursor::pos());
}

void TZelRibbonHelpTab::FillStylesMenu()
{
    m_stylesMenu->clear();
    const TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
    for (int i = 0; i < manager.Styles().Count(); ++i) {
        QAction *item = m_stylesMenu->addAction(manager.Styles().Item(i)->DisplayName());
        item->setData(i);
        item->setCheckable(true);
        item->setChecked(i == manager.ActiveStyle());
        connect(item, &QAction::triggered, this, [this, item] { ZelRunGuarded(this, [this, item] { StyleItemClick(item); }); });
    }
}

void TZelRibbonHelpTab::StyleItemClick(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item)
        return;
    TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
    manager.SetActiveStyle(item->data().toInt());
    if (TZelAppKernel *kernel = AppKernel())
        kernel->Config()->WriteString(QStringLiteral("Styles"), QStringLiteral("ActiveStyle"), manager.ActiveDisplayname());
}

void TZelRibbonHelpTab::DebugClick()
{
    if (TZelAppKernel *kernel = AppKernel())
        kernel->ToggleLogForm();
}

void TZelRibbonHelpTab::ChannelClick()
{
    if (TZelAppKernel *kernel = AppKernel(); kernel && !address(kernel->TelegramChannel).isEmpty())
        if (!ZelOpenWebAddress(kernel->TelegramChannel))
            showUnopened(window(), kernel->TelegramChannel);
}

void TZelRibbonHelpTab::SiteClick()
{
    if (TZelAppKernel *kernel = AppKernel(); kernel && !address(kernel->Site()).isEmpty())
        if (!ZelOpenWebAddress(kernel->Site()))
            showUnopened(window(), kernel->Site());
}

void TZelRibbonHelpTab::ManualClick()
{
    if (TZelAppKernel *kernel = AppKernel(); kernel && !address(kernel->UserManual).isEmpty())
        if (!ZelOpenWebAddress(kernel->UserManual))
            showUnopened(window(), kernel->UserManual);
}

void TZelRibbonHelpTab::SupportClick()
{
    if (TZelAppKernel *kernel = AppKernel(); kernel && !address(kernel->Email).isEmpty())
        if (!ZelOpenMailAddress(kernel->Email))
            showUnopened(window(), kernel->Email);
}

void TZelRibbonHelpTab::AboutClick()
{
    if (TZelAppKernel *kernel = AppKernel())
        kernel->ShowAbout();
}
