#pragma once
// The in-place editors of the document control: a single-line edit, a memo for list fields,
// a date edit with a calendar button and a number edit with a calculator button. Each hands
// Tab, Ctrl+Space, key releases and the mouse wheel to its host, the document control.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QWidget>

class QToolButton;

class TZelDocEditorHost
{
public:
    virtual ~TZelDocEditorHost() = default;
    // A Tab pressed in an editor (Shift for backwards).
    virtual void EditorTabKey(Qt::KeyboardModifiers modifiers) = 0;
    // A key released in an editor: the caret may have left the view.
    virtual void EditorKeyUp() = 0;
    // A wheel turn over an editor scrolls the document, not the editor.
    virtual void EditorWheel(QWheelEvent *event, QWidget *from) = 0;
    // Ctrl+Space: value help for the editor.
    virtual void EditorValueHelp(QWidget *editor) = 0;
    virtual void EditorTextChanged() = 0;
    // An edit was refused (a paste or a key that would take the text beyond what a field
    // holds): the user is told why, after the event that made it.
    virtual void EditorRefused(const QString &message) = 0;
};

// What a field's text takes in UTF-8 bytes; with lineBreaks, every line break (CR LF, CR, LF or
// a paragraph or line separator) as the CR LF the field stores.
qint64 ZelFieldTextBytes(QStringView text, bool lineBreaks = false);
// The refusal of an edit that would make a field's text bytes long.
QString ZelFieldTextTooLong(qint64 bytes);

// What the document control needs of any editor.
class TZelFieldEditor
{
public:
    virtual ~TZelFieldEditor() = default;
    virtual QWidget *Widget() = 0;
    // The text as the field takes it: line breaks as CR LF.
    virtual QString FieldText() const = 0;
    virtual void SetFieldText(const QString &text) = 0;
    // The editor's own text and caret (UTF-16 positions; a line break counts one).
    virtual QString PlainText() const = 0;
    virtual int Caret() const = 0;
    virtual void SetCaret(int position) = 0;
    // The caret's rectangle in the editor widget's coordinates.
    virtual QRect CaretRect() const = 0;
    virtual void SelectAllText() = 0;
    // Single-line and memo editors take text from the value help and the workspace.
    virtual bool IsTextEditor() const { return false; }
    // Replaces the selection (or inserts at the caret); False for editors that take no text.
    virtual bool InsertText(const QString &) { return false; }
    // Replaces the whole text and puts the caret at position.
    virtual void ReplaceText(const QString &text, int caret);
    // Lines of a memo; 1 for others.
    virtual int LineCount() const { return 1; }
    // The first line's top, in the editor's pixels: where the field draws its text, so that
    // nothing moves when the editor opens over it.
    virtual void SetTextTop(int top) = 0;
};

class TZelEdit : public QLineEdit, public TZelFieldEditor
{
public:
    TZelEdit(TZelDocEditorHost *host, QWidget *parent);
    QWidget *Widget() override { return this; }
    QString FieldText() const override { return text(); }
    void SetFieldText(const QString &value) override;
    QString PlainText() const override { return text(); }
    int Caret() const override { return cursorPosition(); }
    void SetCaret(int position) override { setCursorPosition(position); }
    QRect CaretRect() const override;
    void SelectAllText() override { selectAll(); }
    bool IsTextEditor() const override { return true; }
    bool InsertText(const QString &value) override;
    void SetTextTop(int top) override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    TZelDocEditorHost *m_host;
    bool m_setting = false;
};

class TZelMemo : public QPlainTextEdit, public TZelFieldEditor
{
public:
    TZelMemo(TZelDocEditorHost *host, QWidget *parent);
    QWidget *Widget() override { return this; }
    QString FieldText() const override;
    void SetFieldText(const QString &value) override;
    QString PlainText() const override { return toPlainText(); }
    int Caret() const override { return textCursor().position(); }
    void SetCaret(int position) override;
    // The text's own rectangle lies inside the viewport's margins.
    QRect CaretRect() const override { return cursorRect().translated(viewport()->pos()); }
    void SelectAllText() override { selectAll(); }
    bool IsTextEditor() const override { return true; }
    bool InsertText(const QString &value) override;
    void ReplaceText(const QString &text, int caret) override;
    // The lines the text takes as the memo wraps it, one at least.
    int LineCount() const override;
    // Text wraps at this width from the left; the rest of the memo stays empty, so that the
    // memo covers its whole field while lines break where the field breaks them.
    void SetTextWidth(int width);
    int TextWidth() const { return m_textWidth; }
    // The height that shows every line as the memo lays them out.
    int TextHeight() const;
    void SetTextTop(int top) override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *e) override;

private:
    void applyTextWidth();
    // False, and the user told, when inserting text in place of the selection would take the
    // field beyond what it holds.
    bool admits(const QString &inserted);

    TZelDocEditorHost *m_host;
    int m_textWidth = -1; // -1: the whole width
    int m_textTop = 0;
};

// An inner edit with a button beside it; the date and number editors.
class TZelButtonEdit : public QWidget, public TZelFieldEditor
{
public:
    TZelButtonEdit(TZelDocEditorHost *host, QWidget *parent, const QString &buttonText);
    QWidget *Widget() override { return this; }
    QString FieldText() const override { return m_edit->text(); }
    void SetFieldText(const QString &value) override;
    QString PlainText() const override { return m_edit->text(); }
    int Caret() const override { return m_edit->cursorPosition(); }
    void SetCaret(int position) override { m_edit->setCursorPosition(position); }
    QRect CaretRect() const override;
    void SelectAllText() override { m_edit->selectAll(); }
    QLineEdit *InnerEdit() const { return m_edit; }
    void SetTextTop(int top) override;
    QToolButton *Button() const { return m_button; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    virtual void ButtonClicked() = 0;

    TZelDocEditorHost *m_host;
    QLineEdit *m_edit;
    QToolButton *m_button;
    bool m_setting = false;
};

class TZelDateEdit : public TZelButtonEdit
{
public:
    TZelDateEdit(TZelDocEditorHost *host, QWidget *parent);
    // The text a picked date is written as.
    static QString DateText(const QDate &date);

protected:
    void ButtonClicked() override;
};

class TZelCalcEdit : public TZelButtonEdit
{
public:
    TZelCalcEdit(TZelDocEditorHost *host, QWidget *parent);
    // The value of a small arithmetic expression (+ - * / and brackets, "." or "," as decimal
    // separator); False when it is none or divides by zero.
    static bool Evaluate(const QString &expression, double &value);

protected:
    void ButtonClicked() override;
};

// The value help's filter: the text before the caret after its last separator, trimmed.
QString ZelHelpFilterText(const QString &beforeCaret, QChar separator);
// The editor text after choosing value from the value help, and where the caret goes.
struct TZelHelpEdit
{
    QString Text;
    int Caret = 0;
};
TZelHelpEdit ZelHelpSetValue(const QString &text, int caret, QChar separator, const QString &value);
