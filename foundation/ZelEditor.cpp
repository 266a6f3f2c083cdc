/*
 * Opens, feeds and closes a single editing control on behalf of the owner widget. SetEditType
 * creates the control, SetText, SetEditMask and SetBounds then act on it, and Enter or Escape
 * reaches the event filter, which runs the accept or cancel callback and closes it. The stored
 * edit type decides how the untyped editor pointer is cast, so the two must change together.
 * Custom editors are handled through callbacks alone.
 */
#include "foundation/ZelEditor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

TZelEditor::TZelEditor(QWidget *owner) : QObject(owner), m_owner(owner) {}

TZelEditor::~TZelEditor()
{
    DestroyEditor();
}

void TZelEditor::SetEditType(TZelEditType kind)
{
    // Must run before m_editType changes: the old type decides whether the old editor is freed
    // here or by the owner's callback.
    DestroyEditor();
    m_editor = nullptr;
    m_editType = kind;
    QWidget *control = nullptr;
    switch (kind) {
    case edtpNone:
        return;
    case edtpEdit:
    case edtpMask: {
        auto *edit = new QLineEdit(m_owner);
        edit->setFrame(false);
        control = edit;
        break;
    }
    case edtpMemo: {
        auto *memo = new QPlainTextEdit(m_owner);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        control = memo;
        break;
    }
    case edtpCustom:
        // A custom editor leaves here, so it gets no key filter, font, show or focus from this
        // class; the callback sets m_editor through the reference.
        if (OnCreateEditor)
            OnCreateEditor(m_owner, m_editor);
        return;
    }
    control->installEventFilter(this);
    if (OnSetFont) {
        QFont font = control->font();
        OnSetFont(font);
        control->setFont(font);
    }
    m_editor = control;
    control->show();
    control->raise();
    control->setFocus();
}

void TZelEditor::DestroyEditor()
{
    if (!m_editor)
        return;
    if (m_editType == edtpCustom) {
        if (OnDestroyEditor)
            OnDestroyEditor(m_owner, m_editor);
    } else if (auto *control = qobject_cast<QWidget *>(m_editor)) {
        // The control may be inside its own key event: hide it now, free it once that is over.
        control->removeEventFilter(this);
        control->hide();
        control->deleteLater();
    }
    m_editor = nullptr;
}

QString TZelEditor::GetText() const
{
    // The casts below rely on m_editor being non-null and made for the current m_editType.
    if (!m_editor)
        return {};
    switch (m_editType) {
    case edtpEdit:
    case edtpMask:
        return static_cast<QLineEdit *>(m_editor)->text();
    case edtpMemo:
        return static_cast<QPlainTextEdit *>(m_editor)->toPlainText();
    case edtpCustom: {
        QString text;
        if (OnGetText)
            OnGetText(m_editor, text);
        return text;
    }
    case edtpNone:
        break;
    }
    return {};
}

void TZelEditor::SetText(const QString &text)
{
    if (!m_editor)
        return;
    switch (m_editType) {
    case edtpEdit:
    case edtpMask:
        static_cast<QLineEdit *>(m_editor)->setText(text);
        static_cast<QWidget *>(m_editor)->setFocus();
        break;
    case edtpMemo:
        static_cast<QPlainTextEdit *>(m_editor)->setPlainText(text);
        static_cast<QWidget *>(m_editor)->setFocus();
        break;
    case edtpCustom:
        if (OnSetText)
            OnSetText(m_editor, text);
        break;
    case edtpNone:
        break;
    }
}

void TZelEditor::SetEditMask(const QString &mask)
{
    // Only the mask type takes a mask, although edtpEdit uses the same QLineEdit class.
    if (m_editor && m_editType == edtpMask)
        static_cast<QLineEdit *>(m_editor)->setInputMask(mask);
}

void TZelEditor::SetBounds(const TZelRect &rect)
{
    // For example, a cell of (10, 10, 110, 30) gives (11, 11, 109, 29).
    TZelRect r{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    if (!m_editor)
        return;
    if (m_editType == edtpCustom) {
        if (OnSetBounds)
            OnSetBounds(m_editor, r);
        return;
    }
    static_cast<QWidget *>(m_editor)->setGeometry(r.Left, r.Top, r.Width(), r.Height());
}

void TZelEditor::DoAccept()
{
    if (OnAccept)
        OnAccept(this);
}

void TZelEditor::DoCancel()
{
    if (OnCancel)
        OnCancel(this);
}

bool TZelEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_editor || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    bool escape = key->key() == Qt::Key_Escape;
    if (m_editType == edtpMemo) {
        // In a memo a plain Enter is a line break; Ctrl alone closes.
        Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // The keypad flag was stripped above, so Ctrl with the keypad's Enter closes too, while
        // Ctrl+Shift+Enter does not. Escape needs Ctrl here as well.
        if (mods != Qt::ControlModifier)
            enter = escape = false;
    }
    if (enter) {
        // The callback runs while the editor still exists, so it can fetch the typed text with
        // GetText; after DestroyEditor that would be empty.
        DoAccept();
        DestroyEditor();
        // True keeps the key from the control, which is already hidden and waiting for deletion.
        return true;
    }
    if (escape) {
        DoCancel();
        DestroyEditor();
        return true;
    }
    return false;
}
