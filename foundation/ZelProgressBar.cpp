/*
 * Shows a small modal window with a bar, a text and a Cancel button, and offers it to plug-ins
 * through TProgressBarView, which forwards its calls to the form. SetPosition and SetText process
 * pending events, so a click on Cancel can run inside these calls and the cancelled state can
 * change during them. Hiding the window from the program resets it, so that state has to be read
 * before Hide.
 */
#include "foundation/ZelProgressBar.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"

#include <QCoreApplication>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace {

// Adapter between the plug-in interface and the form. Its methods are noexcept and go through run,
// the getters by way of out, so a vanished form is dealt with in one place.
class TProgressBarView final : public TZelInterfacedObject<IZelProgressBar>
{
public:
    explicit TProgressBarView(TZelProgressBarForm *form) : m_form(form) {}
    ~TProgressBarView() override = default;

    TZelResult ZEL_STDCALL GetText(TZelVariant *value) noexcept override
    {
        return out(value, [](TZelProgressBarForm &f) { return f.GetText(); });
    }
    TZelResult ZEL_STDCALL GetPosition(TZelVariant *value) noexcept override
    {
        return out(value, [](TZelProgressBarForm &f) { return f.GetPosition(); });
    }
    TZelResult ZEL_STDCALL GetTextVisible(TZelVariant *value) noexcept override
    {
        return out(value, [](TZelProgressBarForm &f) { return f.GetTextVisible(); });
    }
    TZelResult ZEL_STDCALL GetCancelVisible(TZelVariant *value) noexcept override
    {
        return out(value, [](TZelProgressBarForm &f) { return f.GetCancelVisible(); });
    }
    TZelResult ZEL_STDCALL GetCancelled(TZelVariant *value) noexcept override
    {
        return out(value, [](TZelProgressBarForm &f) { return f.GetCancelled(); });
    }
    TZelResult ZEL_STDCALL Hide() noexcept override
    {
        return run([](TZelProgressBarForm &f) { f.Hide(); });
    }
    TZelResult ZEL_STDCALL SetText(const TZelVariant &value) noexcept override
    {
        return run([&](TZelProgressBarForm &f) { f.SetText(ZelVariantToQVariant(value)); });
    }
    TZelResult ZEL_STDCALL SetPosition(const TZelVariant &value) noexcept override
    {
        return run([&](TZelProgressBarForm &f) { f.SetPosition(ZelVariantToQVariant(value)); });
    }
    TZelResult ZEL_STDCALL SetTextVisible(const TZelVariant &value) noexcept override
    {
        return run([&](TZelProgressBarForm &f) { f.SetTextVisible(ZelVariantToQVariant(value)); });
    }
    TZelResult ZEL_STDCALL SetCancelVisible(const TZelVariant &value) noexcept override
    {
        return run([&](TZelProgressBarForm &f) { f.SetCancelVisible(ZelVariantToQVariant(value)); });
    }
    TZelResult ZEL_STDCALL Show() noexcept override
    {
        return run([](TZelProgressBarForm &f) { f.Show(); });
    }

private:
    template <typename Body>
    TZelResult run(Body &&body) noexcept
    {
        // The throw stays inside the guarded body: an exception that left a noexcept function
        // would end the program.
        return ZelGuardedCall([&] {
            if (!m_form)
                throw TZelException(QStringLiteral("The progress window is gone"));
            body(*m_form);
        });
    }
    template <typename Getter>
    TZelResult out(TZelVariant *value, Getter &&getter) noexcept
    {
        // Checked before the form is touched. Below, the variant is assigned after the getter has
        // returned, so a getter that throws leaves it unchanged.
        if (!value)
            return ZEL_E_POINTER;
        return run([&](TZelProgressBarForm &f) { *value = ZelVariantFromQVariant(getter(f)); });
    }

    // Becomes null when the form is destroyed, so a view that is still referenced can tell that
    // its form is gone.
    QPointer<TZelProgressBarForm> m_form;
};

} // namespace

TZelProgressBarForm::TZelProgressBarForm(QWidget *owner) : TZelRibbonForm(owner), m_view(new TProgressBarView(this))
{
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Long work must not have a tab or a document closed under it: every other window is blocked.
    setWindowModality(Qt::ApplicationModal);
    SetWindowPosition(poScreenCenter);

    m_cancelButton = new QPushButton(rscancel, this);
    m_cancelButton->resize(75, 25);
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { Cancel(); }); });

    m_label = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(300);
    m_bar->resize(300, 17);

    AnchorControl(m_bar, akLeft, 10, this, asrLeft);
    AnchorControl(m_bar, akTop, 10, this, asrTop);
    ZelSetBorderSpacing(m_bar, akRight, 10);
    ZelSetBorderSpacing(m_bar, akBottom, 10);

    AnchorControl(m_cancelButton, akLeft, 10, m_bar, asrRight);
    AnchorControl(m_cancelButton, akTop, 10, m_bar, asrCenter);
    ZelSetBorderSpacing(m_cancelButton, akRight, 10);

    AnchorControl(m_label, akTop, 10, m_bar, asrBottom);
    AnchorControl(m_label, akLeft, 10, this, asrLeft);
    AnchorControl(m_label, akRight, 10, this, asrRight);
    ZelSetBorderSpacing(m_label, akBottom, 10);
    fitToContent();
}

TZelProgressBarForm::~TZelProgressBarForm() = default;

// A new style may change the font, and with it the label's height.
void TZelProgressBarForm::ApplyStyle()
{
    TZelRibbonForm::ApplyStyle();
    fitToContent();
}

void TZelProgressBarForm::fitToContent()
{
    // The height comes from the font and not from the text, so an empty label still takes one
    // line: metrics of 16 give 18.
    m_label->setFixedHeight(m_label->fontMetrics().height() + 2);
    ZelAutoSizeToContent(this);
}

void TZelProgressBarForm::Cancel()
{
    // Set before events are processed, so that code running from them already sees the
    // cancellation.
    m_cancelled = true;
    QCoreApplication::processEvents();
    if (OnBreakProgress)
        OnBreakProgress(this);
}

QVariant TZelProgressBarForm::GetText() const
{
    return m_label->text();
}

QVariant TZelProgressBarForm::GetPosition() const
{
    return m_bar->value();
}

QVariant TZelProgressBarForm::GetTextVisible() const
{
    // isVisible would be false for a child of a hidden window; isHidden tells the label's own
    // setting, also before Show.
    return !m_label->isHidden();
}

QVariant TZelProgressBarForm::GetCancelVisible() const
{
    return !m_cancelButton->isHidden();
}

QVariant TZelProgressBarForm::GetCancelled() const
{
    return m_cancelled;
}

void TZelProgressBarForm::Hide()
{
    hide();
}

void TZelProgressBarForm::SetText(const QVariant &text)
{
    m_label->setText(text.toString());
    QCoreApplication::processEvents();
}

void TZelProgressBarForm::SetPosition(const QVariant &position)
{
    // QProgressBar ignores a value outside its range, so 150 would leave the bar where it was;
    // clamped, it shows 100. A variant that does not convert to a number counts as 0.
    m_bar->setValue(std::clamp(position.toInt(), m_bar->minimum(), m_bar->maximum()));
    QCoreApplication::processEvents();
}

void TZelProgressBarForm::SetTextVisible(const QVariant &visible)
{
    m_label->setVisible(visible.toBool());
    fitToContent();
}

void TZelProgressBarForm::SetCancelVisible(const QVariant &visible)
{
    // The button takes part in the layout, so the window is fitted again after each change.
    m_cancelButton->setVisible(visible.toBool());
    fitToContent();
}

void TZelProgressBarForm::Show()
{
    AfterConstruction();
    // Fitted while still hidden, so that texts and buttons set before Show are already accounted
    // for.
    fitToContent();
    show();
}

void TZelProgressBarForm::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, as on minimising; the bar, text and
    // cancelled state are kept then.
    if (!event->spontaneous()) {
        // A window shown again starts clean.
        m_label->clear();
        m_bar->setValue(0);
        setWindowTitle(QString());
        // The text and the Cancel button have to be switched on again for the next run.
        m_label->hide();
        m_cancelButton->hide();
        m_cancelled = false;
        fitToContent();
    }
    TZelRibbonForm::hideEvent(event);
}
