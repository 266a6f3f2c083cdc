#pragma once
// The message window "LOGFORM": a text area the kernel appends messages to, and an
// "Информация" button that appends the information lines the kernel supplies.
#include "foundation/ZelRibbon.h"

#include <QStringList>
#include <functional>

class QPlainTextEdit;
class QPushButton;

class TZelLogForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    using TInformationEvent = std::function<void(QObject *sender, QStringList &lines)>;

    explicit TZelLogForm(QWidget *owner = nullptr);
    ~TZelLogForm() override;

    QPushButton *InfoButton() const { return m_infoButton; }
    QPlainTextEdit *TextArea() const { return m_text; }
    // Appends the lines (earlier text stays).
    void AddLines(const QStringList &lines);

    TInformationEvent OnInformation;

    // The button's click; nothing without OnInformation.
    void InfoClick();

private:
    QPushButton *m_infoButton;
    QPlainTextEdit *m_text;
};
