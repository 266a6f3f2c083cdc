/*
 * Builds one modal window that asks for a text to find and, in its replace layout, a replacement,
 * and wraps it in components that own the window. A caller creates a component, fills the inputs,
 * runs Execute and reads them back; searching and replacing are left to that caller. The inputs
 * live only in the window's widgets, so the window must still exist whenever a component reads or
 * sets them.
 */
#include "document/ZelDocFindForm.h"

#include "foundation/ZelResStrings.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int formWidth = 500;
constexpr int buttonWidth = 90;
constexpr int buttonHeight = 25;

} // namespace

TZelDocFindForm::TZelDocFindForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWindowPosition(poScreenCenter);
    m_findLabel = new QLabel(rsfind, this);
    m_replaceLabel = new QLabel(rsreplace, this);
    m_findEdit = new QLineEdit(this);
    m_replaceEdit = new QLineEdit(this);
    m_secondSection = new QCheckBox(rsdocumentsecondseconly, this);
    m_secondSection->setChecked(true);
    m_bevel = new QFrame(this);
    m_bevel->setFrameShape(QFrame::StyledPanel);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_action = new QPushButton(rsfind, this);
    m_close = new QPushButton(rsclose, this);
    // With no auto-default button, Enter is left to eventFilter, which decides by the focused
    // widget.
    m_action->setAutoDefault(false);
    m_close->setAutoDefault(false);
    m_bevel->lower();
    connect(m_action, &QPushButton::clicked, this, [this] { actionClick(); });
    connect(m_close, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // An input missing from this list would not run the action on Enter or close the window on
    // Escape through eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(m_findEdit), static_cast<QWidget *>(m_replaceEdit),
                       static_cast<QWidget *>(m_secondSection), static_cast<QWidget *>(m_action),
                       static_cast<QWidget *>(m_close)})
        w->installEventFilter(this);
    // Needed here because SetReplaceLayout returns early for false, the starting value, and so
    // would place nothing in a find window.
    applyLayout();
}

TZelDocFindForm::~TZelDocFindForm() = default;

void TZelDocFindForm::SetReplaceLayout(bool value)
{
    if (value == m_replace)
        return;
    m_replace = value;
    applyLayout();
}

void TZelDocFindForm::applyLayout()
{
    setWindowTitle(m_replace ? rsfindandreplace : rssearch);
    m_action->setText(m_replace ? rsreplace : rsfind);
    m_replaceLabel->setVisible(m_replace);
    m_replaceEdit->setVisible(m_replace);

    const QSize first = m_findLabel->sizeHint();
    const QSize second = m_replaceLabel->sizeHint();
    m_findLabel->setGeometry(10, 15, first.width(), first.height());
    const int secondTop = 15 + first.height() + 20;
    m_replaceLabel->setGeometry(10, secondTop, second.width(), second.height());
    // Measured from the replace label in both layouts, even while it is hidden, so the edits keep
    // their left edge when the layout changes.
    const int editLeft = 10 + second.width() + 10;
    const int editWidth = formWidth - 10 - editLeft;
    const int editHeight = m_findEdit->sizeHint().height();
    m_findEdit->setGeometry(editLeft, 15 + (first.height() - editHeight) / 2, editWidth, editHeight);
    m_replaceEdit->setGeometry(editLeft, secondTop + (second.height() - editHeight) / 2, editWidth, editHeight);
    const QLineEdit *above = m_replace ? m_replaceEdit : m_findEdit;
    const QSize box = m_secondSection->sizeHint();
    // bottom() of a QRect is top + height - 1, hence the + 1 before the gap of 15.
    const int boxTop = above->geometry().bottom() + 1 + 15;
    m_secondSection->setGeometry(10, boxTop, box.width(), box.height());
    const int bevelHeight = buttonHeight + 20;
    // With boxTop 60 and a box 20 high, the bevel is 45 high and the height 135: the bevel starts
    // at 90 and the buttons span 100 to 125, 10 clear of its edges.
    const int height = boxTop + box.height() + bevelHeight + 10;
    m_bevel->setGeometry(0, height - bevelHeight, formWidth, bevelHeight);
    m_close->setGeometry(formWidth - 10 - buttonWidth, height - 10 - buttonHeight, buttonWidth, buttonHeight);
    m_action->setGeometry(formWidth - 2 * buttonWidth - 20, height - 10 - buttonHeight, buttonWidth, buttonHeight);
    setFixedSize(formWidth, height);
}

// An empty text leaves the window open, so mrOk implies something to find; spaces alone count as
// text.
void TZelDocFindForm::actionClick()
{
    if (!m_findEdit->text().isEmpty())
        SetModalResult(mrOk);
}

bool TZelDocFindForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A button handles Enter as a click on itself.
            if (watched == m_close)
                m_close->click();
            else
                m_action->click();
            // Consumed, or the focused widget would handle the same key as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_close->click();
            return true;
        }
    }
    return TZelRibbonForm::eventFilter(watched, event);
}

// --- Components ---

TZelDocFindDialog::TZelDocFindDialog(QObject *owner, QWidget *windowOwner)
    : TZelDocFindDialog(owner, windowOwner, false)
{
}

TZelDocFindDialog::TZelDocFindDialog(QObject *owner, QWidget *windowOwner, bool replace)
    : QObject(owner), m_form(new TZelDocFindForm(windowOwner))
{
    m_form->SetReplaceLayout(replace);
}

TZelDocFindDialog::~TZelDocFindDialog()
{
    // m_form is null by now if the window owner went first, and deleting null does nothing.
    delete m_form.data();
}

QString TZelDocFindDialog::FindText() const
{
    return m_form->FindEdit()->text();
}

void TZelDocFindDialog::SetFindText(const QString &value)
{
    // setText moves the cursor and drops the undo history, so an equal text is left alone.
    if (value != m_form->FindEdit()->text())
        m_form->FindEdit()->setText(value);
}

bool TZelDocFindDialog::SecondSectionOnly() const
{
    return m_form->SecondSectionBox()->isChecked();
}

void TZelDocFindDialog::SetSecondSectionOnly(bool value)
{
    m_form->SecondSectionBox()->setChecked(value);
}

bool TZelDocFindDialog::Execute()
{
    m_form->FindEdit()->setFocus();
    return m_form->ShowModal() == mrOk;
}

TZelDocReplaceDialog::TZelDocReplaceDialog(QObject *owner, QWidget *windowOwner)
    : TZelDocFindDialog(owner, windowOwner, true)
{
}

QString TZelDocReplaceDialog::ReplaceText() const
{
    return Form()->ReplaceEdit()->text();
}

void TZelDocReplaceDialog::SetReplaceText(const QString &value)
{
    if (value != Form()->ReplaceEdit()->text())
        Form()->ReplaceEdit()->setText(value);
}
