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
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// How long the opener's answer is awaited. One that has not ended by then counts as having
// opened the address: some run the browser in the foreground and end only when it does.
constexpr int kOpenerAnswerMs = 10000;

// The answer of one opener, read on the main thread when it comes; gone after it or the bound.
class TOpenerWatch : public QObject
{
public:
    TOpenerWatch(int answer, TZelUrlFailure failed)
        : QObject(QCoreApplication::instance()), m_answer(answer), m_failed(std::move(failed)),
          m_notifier(answer, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { answered(); });
        QTimer::singleShot(kOpenerAnswerMs, this, [this] { deleteLater(); });
    }
    ~TOpenerWatch() override { ::close(m_answer); }

private:
    void answered()
    {
        m_notifier.setEnabled(false);
        char result = 0;
        ssize_t got = -1;
        do
            got = ::read(m_answer, &result, 1);
        while (got < 0 && errno == EINTR);
        // Only a failure status says the address could not be opened: an opener ended by a
        // signal, or a watcher ended from outside (no answer), was stopped by someone else.
        TZelUrlFailure report = got == 1 && result == '1' ? std::move(m_failed) : TZelUrlFailure();
        deleteLater();
        if (report)
            report();
    }

    int m_answer;
    TZelUrlFailure m_failed;
    QSocketNotifier m_notifier;
};

// Starts the opener through a process of its own that the system takes over at once: it waits
// for the opener and writes one byte to the pipe: '0' the opener ended with success, '1' with a
// failure status (or it could not be started), '2' by a signal. So the exit status is known, no
// child of ours is left behind and this thread never waits for it.
bool startWatched(const QString &opener, const QUrl &url, TZelUrlFailure failed)
{
    if (ZelQuitRequested() || !QCoreApplication::instance())
        return false;
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray address = url.toEncoded();
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(address.constData()), nullptr};
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(null);
        return false;
    }
    sigset_t none;
    sigemptyset(&none);
    struct sigaction childDefault = {};
    childDefault.sa_handler = SIG_DFL;
    const pid_t first = ::fork();
    if (first == 0) {
        // Only calls that are safe in the child of a program with threads, up to the exec.
        const pid_t watcher = ::fork();
        if (watcher != 0) {
            if (watcher < 0) {
                [[maybe_unused]] const ssize_t written = ::write(answer[1], "1", 1);
            }
            ::_exit(0);
        }
        // The watcher: away from our terminal, holding nothing of ours but the pipe, its output and
        // what the opener prints on the null device, signals as a program started anew has them.
        ::setsid();
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        const int keep = answer[1];
        ::close_range(3, unsigned(keep) - 1, 0);
        ::close_range(unsigned(keep) + 1, ~0U, 0);
        ::sigaction(SIGCHLD, &childDefault, nullptr);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        char result = '1';
        int status = 0;
        if (child > 0) {
            pid_t waited = -1;
            do
                waited = ::waitpid(child, &status, 0);
            while (waited < 0 && errno == EINTR);
            if (waited != child || !WIFEXITED(status))
                result = '2';
            else if (WEXITSTATUS(status) == 0)
                result = '0';
        }
        [[maybe_unused]] const ssize_t written = ::write(keep, &result, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    ::close(null);
    if (first < 0) {
        ::close(answer[0]);
        return false;
    }
    // It only starts the watcher and ends.
    while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
    }
    new TOpenerWatch(answer[0], std::move(failed));
    return true;
}
#endif

} // namespace

bool ZelOpenUrlWithDesktop(const QUrl &url, const TZelUrlFailure &failed)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener, which ends with a failure status when nothing can open the address;
    // what it or the browser prints stays off the user's terminal.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && startWatched(opener, url, failed);
#else
    Q_UNUSED(failed);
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

bool ZelOpenWebAddress(const QString &text, const TZelUrlFailure &failed)
{
    const QUrl url(address(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return urlOpener()(url, failed);
}

bool ZelOpenMailAddress(const QString &text, const TZelUrlFailure &failed)
{
    static const QRegularExpression mail(QStringLiteral("^[^\\s@?&#/:;,<>\"]+@[^\\s@?&#/:;,<>\"]+$"));
    const QString value = address(text);
    if (!mail.match(value).hasMatch())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(value);
    return urlOpener()(url, failed);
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

void TZelRibbonHelpTab::openAddress(const QString &value, bool mail)
{
    if (address(value).isEmpty())
        return;
    // The opener may fail after the click is done; its window may be gone by then.
    const QPointer<QWidget> owner = window();
    const TZelUrlFailure failed = [owner, value] { showUnopened(owner.data(), value); };
    if (!(mail ? ZelOpenMailAddress(value, failed) : ZelOpenWebAddress(value, failed)))
        failed();
}

void TZelRibbonHelpTab::ChannelClick()
{
    if (TZelAppKernel *kernel = AppKernel())
        openAddress(kernel->TelegramChannel, false);
}

void TZelRibbonHelpTab::SiteClick()
{
    if (TZelAppKernel *kernel = AppKernel())
        openAddress(kernel->Site(), false);
}

void TZelRibbonHelpTab::ManualClick()
{
    if (TZelAppKernel *kernel = AppKernel())
        openAddress(kernel->UserManual, false);
}

void TZelRibbonHelpTab::SupportClick()
{
    if (TZelAppKernel *kernel = AppKernel())
        openAddress(kernel->Email, true);
}

void TZelRibbonHelpTab::AboutClick()
{
    if (TZelAppKernel *kernel = AppKernel())
        kernel->ShowAbout();
}
