// The in-place editors and the value help's text rules.
#include "document/ZelDocEditors.h"

#include <cmath>
#include <limits>

#include "document/ZelXml.h"
#include "foundation/ZelTextUtils.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QValidator>
#include <QPushButton>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The field stores its line breaks as CR LF while the memo's document counts one "\n" per break;
// SetFieldText and InsertText convert on the way in, FieldText on the way out.
const QString crlf = QStringLiteral("\r\n");

bool isTab(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
}

// Qt reports Shift+Tab as Key_Backtab. Shift is added here so that the host can tell the direction
// from the modifiers alone.
Qt::KeyboardModifiers tabModifiers(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Backtab ? (e->modifiers() | Qt::ShiftModifier) : e->modifiers();
}

// Space with Ctrl and no other modifier; the keypad flag is no modifier a user holds.
bool isCtrlSpace(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Space && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// Handles the keys every editor hands on; True when the event is taken.
bool handOn(TZelDocEditorHost *host, QWidget *editor, QEvent *e)
{
    // Without a host nothing is taken, and the keys keep Qt's own behaviour.
    if (!host || e->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    if (isTab(key)) {
        host->EditorTabKey(tabModifiers(key));
        return true;
    }
    if (isCtrlSpace(key)) {
        host->EditorValueHelp(editor);
        return true;
    }
    return false;
}

// Recursive descent over + - * / and brackets; the depth is bounded so that a pasted wall of
// brackets cannot exhaust the stack.
class TCalcParser
{
public:
    explicit TCalcParser(const QString &text) : m_text(text) {}
    // The whole text must be one expression: "2+3 4" stops at the 4 and fails. On False, value may
    // already hold a partial result, so callers must not use it.
    bool Parse(double &value)
    {
        if (!expression(value, 0))
            return false;
        skip();
        return m_pos == m_text.size() && std::isfinite(value);
    }

private:
    void skip()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool expression(double &value, int depth)
    {
        // The outermost call has depth 0 and each bracket adds one, so 32 nested brackets pass and
        // a 33rd makes the whole parse fail.
        if (depth > 32 || !term(value, depth))
            return false;
        // Folding each term into value as it is read makes the operators group from the left:
        // 10-3-2 goes 10, 7, 5. A recursive call for the right side would give 10-(3-2) = 9.
        for (;;) {
            skip();
            if (m_pos >= m_text.size() || (m_text.at(m_pos) != u'+' && m_text.at(m_pos) != u'-'))
                return true;
            const QChar op = m_text.at(m_pos++);
            double right = 0;
            if (!term(right, depth))
                return false;
            value = op == u'+' ? value + right : value - right;
        }
    }
    bool term(double &value, int depth)
    {
        if (!factor(value, depth))
            return false;
        // Products are complete before expression sees them, which gives * and / their precedence:
        // in 2+3*4 the second term returns 12 and the sum is 14.
        for (;;) {
            skip();
            if (m_pos >= m_text.size() || (m_text.at(m_pos) != u'*' && m_text.at(m_pos) != u'/'))
                return true;
            const QChar op = m_text.at(m_pos++);
            double right = 0;
            if (!factor(right, depth))
                return false;
            // Dividing by zero fails the parse here, before an infinity or a NaN can enter the
            // result.
            if (op == u'/' && right == 0)
                return false;
            value = op == u'*' ? value * right : value / right;
        }
    }
    bool factor(double &value, int depth)
    {
        skip();
        if (m_pos >= m_text.size())
            return false;
        const QChar c = m_text.at(m_pos);
        // The sign belongs to a single factor, so 2*-3 is accepted and gives -6. There is no such
        // case for a leading plus: "+5" finds no digits below and fails.
        if (c == u'-') {
            ++m_pos;
            if (!factor(value, depth + 1))
                return false;
            value = -value;
            return true;
        }
        if (c == u'(') {
            ++m_pos;
            if (!expression(value, depth + 1))
                return false;
            skip();
            if (m_pos >= m_text.size() || m_text.at(m_pos) != u')')
                return false;
            ++m_pos;
            return true;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'.'
                                         || m_text.at(m_pos) == u','))
            ++m_pos;
        if (m_pos == start)
            return false;
        QString number = m_text.mid(start, m_pos - start);
        // A comma is a decimal separator here, not a thousands one: "1,5" is 1.5, and "1,234.5"
        // becomes "1.234.5", which is refused.
        number.replace(u',', u'.');
        bool ok = false;
        value = QLocale::c().toDouble(number, &ok);
        return ok;
    }

    QString m_text;
    // The reading position all methods share. Each starts here and leaves it behind what it
    // consumed, with no going back, so one parser object serves one Parse.
    qsizetype m_pos = 0;
};

// A line edit cuts its text at its maximum length without a word; this one holds what a field
// holds and refuses, with the reason, any edit that would take the text beyond it.
class TFieldTextBound : public QValidator
{
public:
    // The edit is the parent and deletes the validator. The setting flag is kept by reference: the
    // editor flips its own member and the next validation sees it.
    TFieldTextBound(QLineEdit *edit, TZelDocEditorHost *host, const bool &setting)
        : QValidator(edit), m_host(host), m_setting(setting)
    {
        // With Qt's default limit of 32767 characters a long paste would be cut before validate
        // could refuse it as a whole.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setValidator(this);
    }
    State validate(QString &input, int &) const override
    {
        // A unit takes at most three bytes: a short text needs no count.
        if (input.size() <= ZelMaxXmlTextBytes / 3)
            return Acceptable;
        const qint64 bytes = ZelFieldTextBytes(input);
        if (bytes <= ZelMaxXmlTextBytes)
            return Acceptable;
        // Text set by the program is counted as well, but its excess is not reported: the message
        // is meant for the user's own edits.
        if (m_host && !m_setting)
            m_host->EditorRefused(ZelFieldTextTooLong(bytes));
        return Invalid;
    }

private:
    TZelDocEditorHost *m_host;
    const bool &m_setting;
};

bool isLineBreak(QChar c)
{
    // The two separators matter for selections: QTextCursor::selectedText returns a paragraph
    // break as U+2029, not as "\n".
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

} // namespace

// Counts without building the UTF-8 text. For "a", a line feed and "я" the sum is 1+2+2 = 5 with
// lineBreaks, and 1+1+2 = 4 without.
qint64 ZelFieldTextBytes(QStringView text, bool lineBreaks)
{
    qint64 bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (lineBreaks && isLineBreak(text[i])) {
                // CR LF is one break.
                if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                    ++i;
                bytes += 2;
            } else {
                bytes += 1;
            }
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // A surrogate pair is one character of four bytes, so its second half is skipped. A
            // lone surrogate falls to the last branch and counts three.
            bytes += 4;
            ++i;
        } else {
            bytes += lineBreaks && isLineBreak(text[i]) ? 2 : 3;
        }
    }
    return bytes;
}

QString ZelFieldTextTooLong(qint64 bytes)
{
    return QStringLiteral("Текст не вставлен: поле вмещает не более %1 байт, а с ним было бы %2!")
        .arg(ZelMaxXmlTextBytes)
        .arg(bytes);
}

// A line edit draws its text a pixel below the top of its text rectangle.
static void placeLineEditText(QLineEdit *edit, int top)
{
    // The horizontal alignment is kept and only the vertical one replaced; centred text would move
    // with the editor's height. The margin makes up for Qt's extra pixel: top 5 gives a margin of
    // 4, and 0 stays 0.
    edit->setAlignment((edit->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    const QMargins m = edit->textMargins();
    edit->setTextMargins(m.left(), std::max(0, top - 1), m.right(), 0);
}

void TZelFieldEditor::ReplaceText(const QString &text, int caret)
{
    // The text goes first, because setting it moves the caret.
    SetFieldText(text);
    SetCaret(caret);
}

// --- TZelEdit ---

TZelEdit::TZelEdit(TZelDocEditorHost *host, QWidget *parent) : QLineEdit(parent), m_host(host)
{
    setFrame(false);
    // Not stored, since the validator attaches itself to the edit and is owned by it.
    new TFieldTextBound(this, host, m_setting);
}

void TZelEdit::SetFieldText(const QString &value)
{
    // The field's own text is taken as it stands, however it came to be.
    m_setting = true;
    setText(value);
    m_setting = false;
}

QRect TZelEdit::CaretRect() const
{
    return cursorRect();
}

void TZelEdit::SetTextTop(int top) { placeLineEditText(this, top); }

// Replaces the selection, subject to the validator. True says that this editor takes text, not
// that this text was let in; a refusal has already been reported by then.
bool TZelEdit::InsertText(const QString &value)
{
    insert(value);
    return true;
}

bool TZelEdit::event(QEvent *e)
{
    // Tab has to be caught here, because QWidget::event uses it to move the focus before
    // keyPressEvent is called.
    if (handOn(m_host, this, e))
        return true;
    return QLineEdit::event(e);
}

void TZelEdit::keyPressEvent(QKeyEvent *e)
{
    // Covers a key that reaches this handler without passing event(). A key taken in event() does
    // not come here, so the host is not told twice.
    if (handOn(m_host, this, e))
        return;
    QLineEdit::keyPressEvent(e);
}

void TZelEdit::keyReleaseEvent(QKeyEvent *e)
{
    if (m_host)
        m_host->EditorKeyUp();
    QLineEdit::keyReleaseEvent(e);
    // A release seen by the editor is not the document's: it would read a Tab's release as
    // the Tab that enters the document.
    e->accept();
}

void TZelEdit::wheelEvent(QWheelEvent *e)
{
    // The base handler is not called, so the line edit does not react to the wheel itself.
    if (m_host)
        m_host->EditorWheel(e, this);
}

void TZelEdit::focusInEvent(QFocusEvent *e)
{
    // Entering the editor keeps the caret where it was put, instead of selecting everything.
    const int caret = cursorPosition();
    // Qt selects the whole text when focus comes by Tab, which also moves the caret to the end.
    // The position is therefore read before this call and restored after it.
    QLineEdit::focusInEvent(e);
    deselect();
    setCursorPosition(caret);
}

// --- TZelMemo ---

TZelMemo::TZelMemo(TZelDocEditorHost *host, QWidget *parent) : QPlainTextEdit(parent), m_host(host)
{
    setFrameShape(QFrame::NoFrame);
    // The strip right of the text shows the editor's colour, not the page under it.
    setAutoFillBackground(true);
    // A scroll bar that appeared would narrow the viewport and change where the lines wrap.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // Qt's default document margin would shift the text; all space around it comes from
    // applyTextWidth instead.
    document()->setDocumentMargin(0);
    // Fires for changes by the program too: SetFieldText and ReplaceText also reach the host
    // through this signal.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_host)
            m_host->EditorTextChanged();
    });
}

QString TZelMemo::FieldText() const
{
    // Each break grows from one unit to two, so positions in this text do not match Caret; use
    // PlainText together with caret positions.
    QString text = toPlainText();
    text.replace(u'\n', crlf);
    return text;
}

void TZelMemo::SetFieldText(const QString &value)
{
    // No length check here: as in the line edits, the field's own text is taken as it is.
    QString text = value;
    text.replace(crlf, QStringLiteral("\n"));
    setPlainText(text);
}

void TZelMemo::SetCaret(int position)
{
    QTextCursor cursor = textCursor();
    // QTextCursor does not accept a position outside the document, so one beyond the end is
    // brought back to the end.
    cursor.setPosition(std::clamp(position, 0, int(toPlainText().size())));
    setTextCursor(cursor);
}

bool TZelMemo::InsertText(const QString &value)
{
    // True even on a refusal, which admits has already reported. The raw value can be checked,
    // since CR LF and "\n" both count as two bytes.
    if (!admits(value))
        return true;
    QString text = value;
    text.replace(crlf, QStringLiteral("\n"));
    insertPlainText(text);
    return true;
}

bool TZelMemo::admits(const QString &inserted)
{
    // Deletions and unfinished input method text pass even when the memo is already too long. The
    // call to inserted.back() below also relies on this check.
    if (inserted.isEmpty())
        return true;
    const QString current = toPlainText();
    // The text would take more than the field holds only when it is that long in units.
    if (current.size() + inserted.size() + 2 <= ZelMaxXmlTextBytes / 3)
        return true;
    const QTextCursor cursor = textCursor();
    // The size after the edit: the current text, less the selection, plus the new text. With "ab",
    // "b" selected and "я" inserted this is 2-1+2 = 3, and the missing closing break makes it 5.
    qint64 bytes = ZelFieldTextBytes(current, true) - ZelFieldTextBytes(cursor.selectedText(), true)
                   + ZelFieldTextBytes(inserted, true);
    // A list field ends its text with a line break: one is added when the text has none.
    const QChar last = cursor.selectionEnd() >= current.size() ? inserted.back() : current.back();
    if (!isLineBreak(last))
        bytes += 2;
    if (bytes <= ZelMaxXmlTextBytes)
        return true;
    if (m_host)
        m_host->EditorRefused(ZelFieldTextTooLong(bytes));
    return false;
}

void TZelMemo::insertFromMimeData(const QMimeData *source)
{
    // A paste, a drop and the middle button's paste all come here.
    if (source && source->hasText() && !admits(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TZelMemo::inputMethodEvent(QInputMethodEvent *e)
{
    // While a character is being composed the commit string is empty and passes; only committed
    // text is counted.
    if (!admits(e->commitString())) {
        e->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void TZelMemo::ReplaceText(const QString &text, int caret)
{
    // Unlike SetFieldText this converts nothing: the text is in the form of PlainText, one unit
    // per break, which is what the caret position counts in.
    setPlainText(text);
    SetCaret(caret);
}

int TZelMemo::LineCount() const
{
    // As the memo's own layout breaks the text at its current width.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Called for its effect: the plain text layout lays blocks out only when needed, and
        // before that a block's lineCount can be zero.
        document()->documentLayout()->blockBoundingRect(block);
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    return std::max(1, lines);
}

int TZelMemo::TextHeight() const
{
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        height += document()->documentLayout()->blockBoundingRect(block).height();
    // Rounding up once, after the sum, keeps fractions from adding up per block. Three lines of
    // 15.5 give 46.5, so 47, and a top of 3 makes 50. An empty memo still gets one line of the
    // font.
    return m_textTop + std::max(int(std::ceil(height)), QFontMetrics(font()).lineSpacing());
}

void TZelMemo::SetTextWidth(int width)
{
    m_textWidth = width;
    applyTextWidth();
}

void TZelMemo::SetTextTop(int top)
{
    m_textTop = std::max(0, top);
    applyTextWidth();
}

void TZelMemo::applyTextWidth()
{
    // A memo 300 wide with a text width of 240 gets a right margin of 60. A text width beyond the
    // memo gives 0, and a negative one means no limit.
    const int right = m_textWidth >= 0 ? std::max(0, width() - m_textWidth) : 0;
    const QMargins margins(0, m_textTop, right, 0);
    // New margins resize the viewport, and that resize comes back through resizeEvent to this
    // method; the comparison ends the round.
    if (viewportMargins() != margins)
        setViewportMargins(margins);
}

void TZelMemo::resizeEvent(QResizeEvent *e)
{
    // The margins go first, so that the base class works with the final text width.
    applyTextWidth();
    QPlainTextEdit::resizeEvent(e);
}

bool TZelMemo::event(QEvent *e)
{
    if (handOn(m_host, this, e))
        return true;
    return QPlainTextEdit::event(e);
}

void TZelMemo::keyPressEvent(QKeyEvent *e)
{
    if (handOn(m_host, this, e))
        return;
    // A key that types: its text, or a line break for Enter. Shortcuts (a paste among them) go
    // their own way.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString typed = enter ? QStringLiteral("\n") : e->text();
    // Backspace and Escape carry control characters as their text and so pass unchecked, which
    // lets an overlong text be shortened. Ctrl+V passes too and is checked in insertFromMimeData.
    const bool types = enter
                       || (!typed.isEmpty() && typed.at(0).category() != QChar::Other_Control
                           && !(e->modifiers() & Qt::ControlModifier));
    if (types && !admits(typed)) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TZelMemo::keyReleaseEvent(QKeyEvent *e)
{
    if (m_host)
        m_host->EditorKeyUp();
    QPlainTextEdit::keyReleaseEvent(e);
    e->accept();
}

void TZelMemo::wheelEvent(QWheelEvent *e)
{
    if (m_host)
        m_host->EditorWheel(e, this);
}

// --- TZelButtonEdit ---

TZelButtonEdit::TZelButtonEdit(TZelDocEditorHost *host, QWidget *parent, const QString &buttonText)
    : QWidget(parent), m_host(host), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    m_edit->setFrame(false);
    new TFieldTextBound(m_edit, host, m_setting);
    m_button->setText(buttonText);
    // A click on the button leaves the focus, and with it the caret, in the inner edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoRaise(true);
    // The inner edit is a plain QLineEdit that receives its own keys and wheel turns, so the host
    // can hear of them only through a filter.
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    setAutoFillBackground(true);
    // The lambda calls the virtual method at click time, when the derived editor is complete, so
    // its override runs.
    connect(m_button, &QToolButton::clicked, this, [this] { ButtonClicked(); });
}

void TZelButtonEdit::SetFieldText(const QString &value)
{
    m_setting = true;
    m_edit->setText(value);
    m_setting = false;
}

// The top is given in this widget's pixels, the margin in those of the inner edit.
void TZelButtonEdit::SetTextTop(int top) { placeLineEditText(m_edit, top - m_edit->y()); }

QRect TZelButtonEdit::CaretRect() const
{
    // QLineEdit::cursorRect is protected and out of reach here; the input method query is the
    // public way to the caret's rectangle.
    return m_edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(m_edit->pos());
}

bool TZelButtonEdit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_edit) {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(e);
            // These keys are swallowed even without a host. Value help is asked for with this
            // widget, not the inner edit, because the host knows the editor as a whole.
            if (e->type() == QEvent::KeyPress && (isTab(key) || isCtrlSpace(key))) {
                if (m_host && isTab(key))
                    m_host->EditorTabKey(tabModifiers(key));
                else if (m_host)
                    m_host->EditorValueHelp(this);
                return true;
            }
        } else if (e->type() == QEvent::KeyRelease) {
            // Only reported, not taken: the inner edit still gets the release.
            if (m_host)
                m_host->EditorKeyUp();
        } else if (e->type() == QEvent::Wheel) {
            if (m_host)
                m_host->EditorWheel(static_cast<QWheelEvent *>(e), this);
            return true;
        } else if (e->type() == QEvent::FocusIn) {
            const int caret = m_edit->cursorPosition();
            const bool handled = QWidget::eventFilter(watched, e);
            m_edit->deselect();
            m_edit->setCursorPosition(caret);
            return handled;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TZelButtonEdit::keyReleaseEvent(QKeyEvent *e)
{
    // A release the inner edit ignores travels up to here and must not reach the document. The
    // host was already told by the filter, so it is not told again.
    e->accept();
}

void TZelButtonEdit::wheelEvent(QWheelEvent *e)
{
    // Serves turns that did not start over the inner edit, such as those the button passes up; the
    // filter handles the others.
    if (m_host)
        m_host->EditorWheel(e, this);
}

void TZelButtonEdit::resizeEvent(QResizeEvent *)
{
    // The button is as wide as the editor is high, up to 20: a height of 16 gives 16 by 16, a
    // height of 60 gives 20 by 60.
    const int side = std::max(1, std::min(height(), 20));
    m_button->setGeometry(width() - side, 0, side, height());
    m_edit->setGeometry(0, 0, std::max(0, width() - side), height());
}

void TZelButtonEdit::focusInEvent(QFocusEvent *)
{
    m_edit->setFocus();
}

// --- TZelDateEdit ---

TZelDateEdit::TZelDateEdit(TZelDocEditorHost *host, QWidget *parent)
    : TZelButtonEdit(host, parent, QStringLiteral("…"))
{
}

QString TZelDateEdit::DateText(const QDate &date)
{
    // The same pattern is used to read the text back in ButtonClicked, so change both together. An
    // invalid date gives an empty text.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

void TZelDateEdit::ButtonClicked()
{
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    // The popup closes itself on a click outside, so its deletion hangs on closing and not on a
    // date being picked.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    const QDate shown = QDate::fromString(m_edit->text(), QStringLiteral("dd.MM.yyyy"));
    // A text that is no complete date leaves the calendar at its own default day.
    if (shown.isValid())
        calendar->setSelectedDate(shown);
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](const QDate &date) {
        m_edit->setText(DateText(date));
        calendar->close();
        m_edit->setFocus();
    });
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

// --- TZelCalcEdit ---

TZelCalcEdit::TZelCalcEdit(TZelDocEditorHost *host, QWidget *parent)
    : TZelButtonEdit(host, parent, QStringLiteral("="))
{
}

bool TZelCalcEdit::Evaluate(const QString &expression, double &value)
{
    return TCalcParser(expression).Parse(value);
}

void TZelCalcEdit::ButtonClicked()
{
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(popup);
    // The expression is edited in a line of its own; the field's text changes only on a successful
    // commit, so closing the popup leaves it as it was.
    auto *line = new QLineEdit(m_edit->text(), popup);
    layout->addWidget(line);
    auto *keys = new QGridLayout;
    layout->addLayout(keys);
    // In grid order, four to a row: "-" has index 11 and lands in row 2, column 3. Brackets have
    // no key but can be typed.
    const char *labels[] = {"7", "8", "9", "/", "4", "5", "6", "*", "1", "2", "3", "-", "0", ".", "=", "+"};
    auto commit = [this, line, popup] {
        double value = 0;
        // An expression that cannot be evaluated leaves the popup open with its text, ready to be
        // corrected.
        if (Evaluate(line->text(), value)) {
            // Fifteen digits hide binary rounding: 0.1+0.2 is written as 0.3. The C locale always
            // writes a decimal point, even if a comma was typed.
            m_edit->setText(QLocale::c().toString(value, 'g', 15));
            popup->close();
            m_edit->setFocus();
        }
    };
    for (int i = 0; i < 16; ++i) {
        auto *button = new QPushButton(QString::fromLatin1(labels[i]), popup);
        // The focus stays in the line, so a pressed key inserts at its caret and typing can go on.
        button->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(button, i / 4, i % 4);
        const QString label = QString::fromLatin1(labels[i]);
        if (label == QLatin1String("="))
            connect(button, &QPushButton::clicked, popup, commit);
        else
            connect(button, &QPushButton::clicked, popup, [line, label] { line->insert(label); });
    }
    connect(line, &QLineEdit::returnPressed, popup, commit);
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    line->setFocus();
}

// --- Value help ---

QString ZelHelpFilterText(const QString &beforeCaret, QChar separator)
{
    // With ";" as separator "red; gre" gives "gre", and a text ending in the separator gives an
    // empty filter. A null separator means one single value, so the whole text filters.
    QString text = beforeCaret;
    if (!separator.isNull()) {
        const qsizetype last = text.lastIndexOf(separator);
        if (last >= 0)
            text = text.mid(last + 1);
    }
    return Trim(text);
}

TZelHelpEdit ZelHelpSetValue(const QString &text, int caret, QChar separator, const QString &value)
{
    // Without a separator the field holds one value, which replaces everything.
    if (separator.isNull())
        return {value, int(value.size())};
    caret = std::clamp(caret, 0, int(text.size()));
    const QString before = text.left(caret);
    QString after = text.mid(caret);
    const QString glue = QString(separator) + u' ';

    QStringList items;
    qsizetype start = 0;
    // Collects only the items closed by a separator before the caret. The piece from the last
    // separator to the caret is the typed filter text and is dropped in favour of value; empty
    // items vanish as well.
    for (qsizetype i = before.indexOf(separator); i >= 0; i = before.indexOf(separator, start)) {
        const QString item = Trim(before.mid(start, i - start));
        if (!item.isEmpty())
            items.append(item);
        start = i + 1;
    }
    QString result = items.join(glue);
    if (!items.isEmpty())
        result += glue;
    // The value is added as it is, so one that is already in the list will appear twice.
    result += value;
    int newCaret = int(result.size());

    const qsizetype cut = after.indexOf(separator);
    // What stands between the caret and the next separator belongs to the item being replaced and
    // goes with it: with the caret inside "gr|een; blue" only "blue" remains.
    if (cut >= 0)
        after = after.mid(cut + 1);
    after = Trim(after);
    if (!after.isEmpty()) {
        result += glue;
        // The caret goes to the start of the next item. Choosing "green" in "red; gre|; blue"
        // gives "red; green; blue" with the caret at 12; with nothing behind, it stays at the end
        // and no separator is added.
        newCaret = int(result.size());
        result += after;
    }
    return {result, newCaret};
}
