#pragma once
// The progress window of long work: a bar, a text line and an optional Cancel button.
// While it is shown, input to every other window is blocked, so that nothing (a tab, a
// document) can be closed under the work that reports progress; its own Cancel stays usable.
#include "foundation/ZelRibbon.h"

#include <QVariant>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TZelProgressBarForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;

    explicit TZelProgressBarForm(QWidget *owner = nullptr);
    ~TZelProgressBarForm() override;

    bool Cancelled() const { return m_cancelled; }
    // The Cancel button's click: sets Cancelled, lets pending events run, then OnBreakProgress.
    virtual void Cancel();
    TNotifyEvent OnBreakProgress;

    // The view handed to plug-ins, in its order.
    QVariant GetText() const;
    QVariant GetPosition() const;
    QVariant GetTextVisible() const;
    QVariant GetCancelVisible() const;
    QVariant GetCancelled() const;
    void Hide();
    // Sets the text, then lets pending events run.
    void SetText(const QVariant &text);
    // Clamps to 0..100, sets the position, then lets pending events run.
    void SetPosition(const QVariant &position);
    void SetTextVisible(const QVariant &visible);
    void SetCancelVisible(const QVariant &visible);
    void Show();

    // The view for plug-ins (no reference added).
    IZelProgressBar *ProgressBarInterface() const { return m_view.get(); }

    QProgressBar *Bar() const { return m_bar; }
    QLabel *Label() const { return m_label; }
    QPushButton *CancelButton() const { return m_cancelButton; }

protected:
    void hideEvent(QHideEvent *event) override;
    void ApplyStyle() override;

private:
    void fitToContent();

    bool m_cancelled = false;
    QPushButton *m_cancelButton;
    QLabel *m_label;
    QProgressBar *m_bar;
    TZelInterfacePtr<IZelProgressBar> m_view;
};
