// TZelDoc: the view over the document core, its painting and its input.
#include "document/ZelDoc.h"

#include "document/ZelDocHistory.h"
#include "document/ZelDocHitTest.h"
#include "document/ZelDocInsertForm.h"
#include "document/ZelDocMetrics.h"
#include "document/ZelDocPaint.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"
#include "foundation/ZelMath.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTextUtils.h"
#include "foundation/ZelUiServices.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace {

const QString invalidDocument = QStringLiteral("Invalid document format!");
// An editor moved this far off the view is closed rather than kept beyond any coordinate range.
constexpr int editorLimit = 32000;

TZelRect grown(TZelRect r, int by)
{
    r.Left -= by;
    r.Top -= by;
    r.Right += by;
    r.Bottom += by;
    return r;
}

// Touching edges count as meeting: 0 to 10 meets 10 to 20, and a rectangle of zero width can still
// meet another. paintView needs the stricter test for visibility and adds it itself.
bool meets(const TZelRect &a, const TZelRect &b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

} // namespace

TZelDoc::TZelDoc(QWidget *parent) : QAbstractScrollArea(parent), m_formula(std::make_unique<TZelDocFormula>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    m_timer.setInterval(100);
    // The tick runs inside guarded like the event handlers, because an exception must not travel
    // up through Qt's event dispatch.
    connect(&m_timer, &QTimer::timeout, this, [this] { guarded([&] { dragTimerTick(); }); });
    resize(250, 200);
    OnInsertDialog = ZelDocInsertDialog;
    // Both flags are queued and applied at once, so that height and width are worked out before
    // the first event arrives.
    AddPending(upHeight | upWidth);
    ApplyPendingUpdates();
}

TZelDoc::~TZelDoc()
{
    m_timer.stop();
    // The owner is being torn down around the control: it hears nothing more.
    OnChange = nullptr;
    OnSelectedChanged = nullptr;
    OnCloseHelpForm = nullptr;
    if (m_editor) {
        try {
            // Closing through EditField still commits a changed text. The handlers are cleared
            // above because EditField also closes the help form and may announce a changed
            // selection.
            EditField(nullptr);
        } catch (...) {
            // A failing commit must not escape a destructor; the text is lost with the control.
        }
    }
}

template <class F>
void TZelDoc::guarded(F &&handler)
{
    // Runs a handler and turns its exception into a report to the user. TZelException is caught
    // first so that its own Message() is shown; other standard exceptions go through
    // ZelExceptionMessage. Anything not derived from either passes through.
    try {
        handler();
    } catch (const TZelException &e) {
        reportError(e.Message());
    } catch (const std::exception &e) {
        reportError(ZelExceptionMessage(e));
    }
}

void TZelDoc::reportError(const QString &message)
{
    // A handler set by the owner takes the place of the message box, so an embedding program can
    // keep errors off the screen.
    if (OnErrorEvent)
        DoError(message);
    else
        ZelShowError(this, ZelAppCaption(), message);
}

void TZelDoc::SetShadow(int value)
{
    // The qualification is needed: QFrame, a base of the scroll area, has a nested type called
    // Shadow as well, and the bare name would be ambiguous.
    if (value == TZelDocCore::Shadow)
        return;
    TZelDocCore::Shadow = value;
    ApplyPendingUpdates();
}

void TZelDoc::SetShowEditable(bool value)
{
    if (value == ShowEditable)
        return;
    ShowEditable = value;
    ApplyPendingUpdates();
}

// --- Seams ---

int TZelDoc::ClientWidth() const
{
    return viewport()->width();
}

int TZelDoc::ClientHeight() const
{
    return viewport()->height();
}

int TZelDoc::ScrollPositionX() const
{
    return horizontalScrollBar()->value();
}

int TZelDoc::ScrollPositionY() const
{
    return verticalScrollBar()->value();
}

void TZelDoc::Invalidate()
{
    viewport()->update();
}

void TZelDoc::ScrollExtentsChanged()
{
    // Fits one bar to its extent and returns how far its value was moved by the new range. With
    // the value at 300 and a range that now ends at 200, the result is 100.
    auto push = [](QScrollBar *bar, int extent, int client) {
        const TZelScrollBarState state = ZelScrollBarFor(extent, client, bar->value());
        const QSignalBlocker block(bar);
        const int old = bar->value();
        if (state.Max == 0) {
            bar->setRange(0, 0);
        } else {
            // The bar stops where the last page begins, not at the last pixel: with Max 999 and
            // Page 400 its range ends at 600.
            bar->setRange(0, state.Max - state.Page + 1);
            bar->setPageStep(state.Page);
            bar->setSingleStep(1);
        }
        return old - bar->value();
    };
    const int dx = push(horizontalScrollBar(), HorizontalExtent(), ClientWidth());
    const int dy = push(verticalScrollBar(), VerticalExtent(), ClientHeight());
    // The bars' signals were blocked, so Qt did not report the shift through scrollContentsBy.
    // ScrollBy is called here instead to carry the editor and the drag anchor along; a value cut
    // from 300 to 200 gives ScrollBy(0, -100), which moves the editor down by 100.
    if (dx || dy)
        ScrollBy(-dx, -dy);
    viewport()->update();
}

int TZelDoc::EditorBottom() const
{
    if (!m_editor)
        return 0;
    // The widget's geometry is relative to the viewport, so the scroll position is added to get a
    // document coordinate: an editor at y 50, 20 high, in a view scrolled by 300, ends at 370.
    const QRect g = m_editor->Widget()->geometry();
    return g.y() + g.height() + ScrollPositionY();
}

void TZelDoc::OpenEditor(TZelVirtualField *field)
{
    EditField(field, 0, 0);
}

void TZelDoc::ApplyEditorUpdates(unsigned flags)
{
    if (!m_editor)
        return;
    // The order matters: RevealCaret reads the widget's geometry, so the editor must stand in its
    // new place before the view scrolls to the caret.
    if (flags & (upEditorZoom | upEditorPlace))
        PlaceEditor();
    if (flags & upEditorScroll)
        RevealCaret();
    if (flags & upEditorText)
        ReloadEditorText();
}

QString TZelDoc::FormulaValue(TZelVirtualField *field)
{
    // Outside a paint the exception goes to the caller. During a paint it is caught here, the
    // field shows an empty value, and the rest of the page is still drawn.
    if (!m_painting)
        return m_formula->Evaluate(field);
    try {
        return m_formula->Evaluate(field);
    } catch (const std::exception &e) {
        const QString message =
            e.what() ? QString::fromUtf8(e.what()) : QString();
        // The key joins section, field and message, so the same failure is reported once and not
        // again with each repaint. The control character between the parts keeps two different
        // combinations from running together into one key.
        const QString key = field->Record->Section->Name() + u'\x1F' + field->BlankField->Name() + u'\x1F' + message;
        if (!m_reportedErrors.contains(key)) {
            m_reportedErrors.insert(key);
            // Reported after the paint: a message box must not open inside a paint event.
            QMetaObject::invokeMethod(
                this, [this, message] { reportError(message); }, Qt::QueuedConnection);
        }
        return {};
    }
}

// --- Editing in place ---

void TZelDoc::EditField(TZelVirtualField *field, int caretColumn, int caretLine)
{
    // First half: the open editor is taken down and its text committed. Text and field are read
    // before anything is reset. m_editor becomes null before ReflowField runs, so whatever the
    // reflow calls back into sees no editor. The widget is released with deleteLater because this
    // call may come from one of its own events, such as the Tab key.
    if (m_editor) {
        TZelFieldEditor *editor = m_editor;
        TZelVirtualField *edited = ActiveField;
        const QString text = editor->FieldText();
        m_editor = nullptr;
        editor->Widget()->hide();
        editor->Widget()->deleteLater();
        // An editor left unchanged changes nothing: committing its text again would only mark
        // the document modified.
        if (edited && text != FieldText(edited))
            ReflowField(edited, text);
    }
    // From here the selection is empty in any case, which makes EditField(nullptr) the way to
    // commit and deselect in one call. Callers that want to keep a selection or an active sketch
    // must set it afterwards, as CloseEditor and mousePressEvent do.
    CloseHelpForm();
    ActiveField = nullptr;
    ActiveSketch = nullptr;
    SelectedRecords.clear();
    SelectedFields.clear();
    SelectedSketches.clear();

    // Second half: a new editor opens. A read-only document or an invisible field stops here with
    // nothing selected.
    if (field && field->BlankField->Visible() && !ReadOnly) {
        // The text of a continuation group is edited as a whole at its head, whichever part was
        // clicked. The head is selected even when CheckFieldRight then refuses an editor for it.
        TZelVirtualField *head = HeadField(field);
        SelectedRecords.append(head->Record);
        SelectedFields.append(head);
        if (CheckFieldRight(head, true)) {
            ActiveField = head;
            const TZelFieldItem *blankField = head->BlankField;
            QWidget *parent = viewport();
            switch (blankField->Style()) {
            case fsList:
                m_editor = new TZelMemo(this, parent);
                break;
            case fsDate:
                m_editor = new TZelDateEdit(this, parent);
                break;
            case fsNum:
                m_editor = new TZelCalcEdit(this, parent);
                break;
            default:
                m_editor = new TZelEdit(this, parent);
                break;
            }
            QWidget *widget = m_editor->Widget();
            widget->hide();
            // The editor offers the control's own context menu, also from the inner edit of the
            // date and number editors, which would show its own otherwise.
            if (contextMenuPolicy() == Qt::CustomContextMenu) {
                QList<QWidget *> parts = widget->findChildren<QWidget *>();
                parts.prepend(widget);
                for (QWidget *part : parts) {
                    part->setContextMenuPolicy(Qt::CustomContextMenu);
                    connect(part, &QWidget::customContextMenuRequested, this, [this, part](const QPoint &at) {
                        emit customContextMenuRequested(part->mapTo(this, at));
                    });
                }
            }
            // The font goes first: an edit lays its whole text out again for a new font.
            widget->setFont(TZelDocPainter(*this, {}).DrawFont(head));
            {
                // The memo's change handler must not run before the editor is placed.
                const QSignalBlocker block(widget);
                m_editor->SetFieldText(FieldText(head));
            }
            QString hint = blankField->Hint();
            // The widget stays hidden until it has its font, text, place and colours, so it never
            // shows up at a wrong position first.
            PlaceEditor();
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Base, ZelColorToQColor(FocusedColor));
            palette.setColor(QPalette::Window, ZelColorToQColor(FocusedColor));
            widget->setPalette(palette);
            widget->show();
            if (ShowFieldName) {
                hint = Trim(hint + QStringLiteral("\r\n----------------------\r\n")
                            + QStringLiteral("Blank = \"%1\", Record=\"%2\", Field=\"%3\" Width=\"%4\"")
                                  .arg(Blank().ID(), head->Record->Section->Name(), blankField->Name(),
                                       QLocale::c().toString(blankField->Width() / 100.0, 'g', 15)));
            }
            widget->setToolTip(hint);
            // This is only queued: the caret is set two lines further down, and RevealCaret runs
            // with the pending updates after that.
            AddPending(upEditorScroll);
            widget->setFocus();
            setCaretFromHit(caretColumn, caretLine);
            // The text was put in with signals blocked, so the memo has not been fitted to it yet.
            // The change handler is called by hand to do that.
            if (dynamic_cast<TZelMemo *>(m_editor))
                EditorTextChanged();
        }
    }
    AddPending(upHeight);
    // Inside an update batch neither the notification nor the update runs here; they are left
    // until the batch is over. Otherwise, when no editor opened, the control takes the keyboard
    // back itself.
    if (UpdateCount() == 0) {
        if (isVisible() && !m_editor && !hasFocus())
            setFocus();
        DoSelectedChanged();
        ApplyPendingUpdates();
    }
}

void TZelDoc::setCaretFromHit(int column, int line)
{
    if (!m_editor || !ActiveField)
        return;
    // An editor that is not a memo has a single line, so the line number is ignored and the column
    // is cut to the text's length.
    if (!dynamic_cast<TZelMemo *>(m_editor)) {
        m_editor->SetCaret(std::clamp(column, 0, int(m_editor->PlainText().size())));
        return;
    }
    // The memo holds the group's lines, a hard break as one character.
    int position = 0;
    int index = 0;
    // In a section of this mode the lines continue through the fields linked by Next; in other
    // modes the count stays within the active field.
    const bool flow = ActiveField->Record->Section->Mode() == smPageBodyList;
    for (const TZelVirtualField *f = ActiveField; f && index < line; f = flow ? f->Next : nullptr)
        for (const TZelVirtualLine &l : f->Lines) {
            if (index >= line)
                break;
            position += int(l.Text.size()) + (l.UseCF ? 1 : 0);
            ++index;
        }
    m_editor->SetCaret(position + std::max(0, column));
}

void TZelDoc::PlaceEditor()
{
    if (!m_editor || !ActiveField)
        return;
    TZelVirtualField *head = HeadField(ActiveField);
    QWidget *widget = m_editor->Widget();
    QFont font = TZelDocPainter(*this, {}).DrawFont(head);
    widget->setFont(font);
    // The boxes are nested: the field within its record, then less its margin (m), then less its
    // padding (c). The editor takes its left edge and width from the inner box but its top from
    // the margin box, and textTop makes up the difference.
    const TZelRect record = RecordRect(head->Record);
    const TZelRect m = InsetMargin(head, FieldRect(head, record));
    const TZelRect c = InsetPadding(head, m);
    const int orientation = head->BlankField->Font().Orientation;
    int width = c.Width();
    int height = c.Height();
    // For these two orientations the text runs along the height of the box, while the editor is
    // upright: a content box 40 wide and 200 high gives an editor 200 wide and 40 high.
    if (orientation == 900 || orientation == 2700)
        std::swap(width, height);
    // The editor's first line stands where the field draws it (its vertical layout), so that
    // the text does not jump when the editor opens; rotated text is edited from the top.
    int textTop = 0;
    if (orientation != 900 && orientation != 2700) {
        QStringList texts = ZelFieldDisplayLines(*this, head);
        // An empty field has no display lines. One empty line is laid out in their place, so that
        // there is a first line to take the position from.
        if (texts.isEmpty())
            texts.append(QString());
        // Measured from the editor's own top: with the margin box at 100 and the first line drawn
        // at 108, the text starts 8 pixels down.
        textTop = ZelPlaceLines(*this, head, texts, c).first().Y - m.Top;
    }
    if (auto *memo = dynamic_cast<TZelMemo *>(m_editor)) {
        // The memo covers the field's content box and wraps where the field's text wraps.
        memo->setGeometry(c.Left, m.Top, std::max(1, width), memo->height());
        memo->SetTextWidth(RoundHalfEven(0.9 * width));
        memo->SetTextTop(textTop);
        height = MemoHeight();
    }
    widget->setGeometry(c.Left, m.Top, std::max(1, width), std::max(1, height));
    if (!dynamic_cast<TZelMemo *>(m_editor))
        m_editor->SetTextTop(textTop);
    widget->update();
}

int TZelDoc::MemoHeight() const
{
    auto *memo = dynamic_cast<TZelMemo *>(m_editor);
    // 0 means that there is no memo height to fit; EditorTextChanged acts only on a positive
    // result.
    if (!memo || !ActiveField || ActiveField->BlankField->Style() != fsList)
        return 0;
    // As high as the field while its text fits, taller only by the lines that do not.
    return std::max(ToPixels(ActiveField->BlankField->Height()), memo->TextHeight());
}

void TZelDoc::RevealCaret()
{
    if (!m_editor || !ActiveField)
        return;
    const QRect e = m_editor->Widget()->geometry();
    const int lineHeight = ZelTextMetrics().LineHeight(MeasureFont(ActiveField));
    TZelRect v{0, 0, ClientWidth(), ClientHeight()};
    // One line at the bottom is held back, so that the caret does not end up hard against the
    // edge. A view no taller than a line keeps its full height.
    if (v.Top < v.Bottom - lineHeight)
        v.Bottom -= lineHeight;
    // The caret rectangle is relative to the editor and is moved into view coordinates. With a
    // view 400 high, lines of 20 and a caret bottom at 415, the limit is 380 and the view scrolls
    // down by 35.
    const QRect caretRect = m_editor->CaretRect().translated(e.topLeft());
    const QPoint caret = caretRect.topLeft();
    // The whole caret comes into view below, not only its top.
    const int caretBottom = caret.y() + caretRect.height();
    if (caret.y() < v.Top)
        ScrollTo(Qt::Vertical, ScrollPositionY() + caret.y());
    else if (caretBottom > v.Bottom)
        ScrollTo(Qt::Vertical, ScrollPositionY() + caretBottom - v.Bottom);
    if (caret.x() < v.Left)
        ScrollTo(Qt::Horizontal, ScrollPositionX() + caret.x());
    else if (caret.x() > v.Right)
        ScrollTo(Qt::Horizontal, ScrollPositionX() + caret.x() - v.Right);
}

void TZelDoc::ReloadEditorText()
{
    if (!m_editor || !ActiveField)
        return;
    // The caret is put back where it was, or at the end if the new text is shorter. Signals are
    // blocked so that the reload does not count as typing.
    const int caret = m_editor->Caret();
    const QSignalBlocker block(m_editor->Widget());
    m_editor->SetFieldText(FieldText(ActiveField));
    m_editor->SetCaret(std::min(caret, int(m_editor->PlainText().size())));
}

void TZelDoc::CloseHelpForm()
{
    if (OnCloseHelpForm)
        OnCloseHelpForm(this);
}

void TZelDoc::CloseEditor()
{
    if (!m_editor)
        return;
    // EditField clears both ActiveField and the selection, so the field is remembered first and
    // selected again afterwards. Commands that work on the selection thus still find the field
    // that was being edited.
    TZelVirtualField *field = ActiveField;
    EditField(nullptr);
    if (field) {
        SelectedFields.append(field);
        if (!SelectedRecords.contains(field->Record))
            SelectedRecords.append(field->Record);
    }
}

void TZelDoc::InsertTextInEditor(const QString &text)
{
    if (m_editor && m_editor->IsTextEditor())
        m_editor->InsertText(text);
}

void TZelDoc::Undo()
{
    // Closing first commits a changed text, so the core steps through its history with no editor
    // open over a field that the step may change. Redo does the same.
    CloseEditor();
    TZelDocCore::Undo();
}

void TZelDoc::Redo()
{
    CloseEditor();
    TZelDocCore::Redo();
}

// --- Editor host ---

void TZelDoc::EditorTabKey(Qt::KeyboardModifiers modifiers)
{
    guarded([&] { handleTab(modifiers); });
}

void TZelDoc::EditorKeyUp()
{
    guarded([&] { RevealCaret(); });
}

void TZelDoc::EditorWheel(QWheelEvent *event, QWidget *)
{
    // The wheel over an open editor scrolls the document, not the editor's own text.
    guarded([&] { wheelEvent(event); });
}

void TZelDoc::EditorValueHelp(QWidget *editor)
{
    guarded([&] {
        if (m_editor && m_editor->IsTextEditor() && OnValueHelp)
            OnValueHelp(this, editor);
        else
            CloseHelpForm();
    });
}

void TZelDoc::EditorTextChanged()
{
    guarded([&] {
        const int height = MemoHeight();
        // An unchanged height does nothing, so typing within the same lines costs no layout. A
        // change resizes only the widget's height and queues upHeight for the document.
        if (height > 0 && m_editor && height != m_editor->Widget()->height()) {
            m_editor->Widget()->resize(m_editor->Widget()->width(), height);
            AddPending(upHeight);
            ApplyPendingUpdates();
        }
    });
}

void TZelDoc::EditorRefused(const QString &message)
{
    // While one message is waiting, further refusals are dropped, so a held key does not pile up
    // message boxes.
    if (m_refusalPending)
        return;
    m_refusalPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            // Cleared before the report: a message box runs its own event loop, and a refusal
            // during it must be able to queue a message again.
            m_refusalPending = false;
            reportError(message);
        },
        Qt::QueuedConnection);
}

// --- Value help ---

QString TZelDoc::OnHelpFormGetFilterText()
{
    if (!ActiveField || !m_editor || !m_editor->IsTextEditor())
        return {};
    const QChar separator(ActiveField->BlankField->TextSeparator());
    // Only the text to the left of the caret is passed on, so the filter follows what has been
    // typed up to that point and not what stands behind it.
    return ZelHelpFilterText(m_editor->PlainText().left(m_editor->Caret()), separator);
}

void TZelDoc::OnHelpFormInputText(const QString &text)
{
    if (text.isEmpty() || !m_editor || !m_editor->IsTextEditor())
        return;
    m_editor->InsertText(text);
}

void TZelDoc::OnHelpFormSetValue(const QString &value, const QString &caption)
{
    // The value wins and the caption is only the fallback. When both are empty the editor keeps
    // its text.
    const QString put = value.isEmpty() ? caption : value;
    if (put.isEmpty() || !m_editor || !ActiveField)
        return;
    if (!m_editor->IsTextEditor())
        throw TZelException(QStringLiteral("OnHelpFormSetValue: unknown focused control!"));
    const QChar separator(ActiveField->BlankField->TextSeparator());
    // The new text and caret are worked out together from the current ones and then put in with
    // one call, so the caret never refers to the old text.
    const TZelHelpEdit edit = ZelHelpSetValue(m_editor->PlainText(), m_editor->Caret(), separator, put);
    m_editor->ReplaceText(edit.Text, edit.Caret);
}

// --- Operations by place ---

QString TZelDoc::GetFieldValue(int page, int part, int record, const QString &field)
{
    if (page < 0 || page >= PageCount())
        return {};
    TZelVirtualField *found = nullptr;
    // Parts 0 and 2 are looked up directly on their page. Part 1 goes by way of the index into
    // Records(), where -1 means that the place holds no record. A field that is not found gives an
    // empty string.
    if (part == 0 || part == 2)
        found = FindField(RecordAt(page, part, record), field);
    else if (part == 1) {
        const int index = GetRecordIndex(page, part, record);
        if (index != -1)
            found = FindField(Records().value(index), field);
    }
    return found ? GetFieldText(found, false) : QString();
}

QString TZelDoc::GetFieldDisplayText(int page, int part, int record, const QString &field)
{
    if (page < 0 || page >= PageCount())
        return {};
    // The lookup is the same as in GetFieldValue; only the flag given to GetFieldText differs.
    TZelVirtualField *found = nullptr;
    if (part == 0 || part == 2)
        found = FindField(RecordAt(page, part, record), field);
    else if (part == 1) {
        const int index = GetRecordIndex(page, part, record);
        if (index != -1)
            found = FindField(Records().value(index), field);
    }
    return found ? GetFieldText(found, true) : QString();
}

QString TZelDoc::GetRecordFieldValue(int recordIndex, const QString &field)
{
    return GetFieldText(FindField(Records().value(recordIndex), field), false);
}

QString TZelDoc::GetRecordFieldText(int recordIndex, const QString &field)
{
    return GetFieldText(FindField(Records().value(recordIndex), field), true);
}

void TZelDoc::SetFieldText(int page, int part, int record, const QString &field, const QString &text)
{
    TZelVirtualField *found = nullptr;
    if (part == 1) {
        const int index = GetRecordIndex(page, 1, record);
        found = FindField(Records().value(index), field);
    } else if ((part == 0 || part == 2) && page >= 0 && page < PageCount()) {
        found = FindField(RecordAt(page, part, record), field);
    }
    // A field that CheckFieldRight refuses is left as it is, without an error. The text goes
    // through ReflowField, the same path that a closing editor takes.
    if (found && CheckFieldRight(found, false))
        ReflowField(found, text);
}

void TZelDoc::SetRecordFieldText(int recordIndex, const QString &field, const QString &text)
{
    TZelVirtualField *found = FindField(Records().value(recordIndex), field);
    if (found && CheckFieldRight(found, false))
        ReflowField(found, text);
}

bool TZelDoc::GetRecordPosition(int index, int &page, int &part, int &record) const
{
    // The place is read into locals, so the caller's variables stay untouched when the index has
    // no place. The part is always 1, the body.
    int p = 0;
    int r = 0;
    if (!RecordPlace(index, p, r))
        return false;
    page = p;
    part = 1;
    record = r;
    return true;
}

QString TZelDoc::GetRecordSection(int index) const
{
    // value() gives a null pointer for an index out of range, which becomes an empty name.
    const TZelVirtualRecord *record = Records().value(index);
    return record ? record->Section->Name() : QString();
}

void TZelDoc::SelectAll()
{
    // While an editor is open the command belongs to its text, and the document's selection stays
    // as it is.
    if (m_editor) {
        m_editor->SelectAllText();
        return;
    }
    // The batch spares an ApplyPendingUpdates for each field and sketch: SelectField and
    // SelectSketch apply updates only when no batch is open.
    TZelDocUpdateScope batch(*this);
    ClearSelection();
    for (const TZelVirtualPage *page : Pages())
        for (const QList<TZelVirtualRecord *> &part : page->Parts)
            for (TZelVirtualRecord *record : part)
                SelectRecord(record);
}

void TZelDoc::SelectAllBodyRecords()
{
    TZelDocUpdateScope batch(*this);
    ClearSelection();
    for (const TZelVirtualPage *page : Pages())
        for (TZelVirtualRecord *record : page->Parts[1])
            SelectRecord(record);
}

void TZelDoc::scrollIntoView(const TZelRect &rect)
{
    // An empty rectangle means there is nothing to show, which is what EnsureVisible passes when
    // nothing is active or selected.
    if (rect.Width() <= 0 && rect.Height() <= 0)
        return;
    // The whole rectangle comes into view, however far away it lies; one taller or wider than
    // the view shows its top or left edge.
    const int h = ClientHeight();
    const int w = ClientWidth();
    // The rectangle is in view coordinates. In a view 400 high, one from 450 to 500 scrolls by
    // min(450, 100) = 100 and ends at the lower edge; one from 450 to 1000 scrolls by min(450,
    // 600) = 450 and shows its top.
    if (rect.Top < 0)
        ScrollTo(Qt::Vertical, ScrollPositionY() + rect.Top);
    else if (rect.Bottom > h)
        ScrollTo(Qt::Vertical, ScrollPositionY() + std::min(rect.Top, rect.Bottom - h));
    if (rect.Left < 0)
        ScrollTo(Qt::Horizontal, ScrollPositionX() + rect.Left);
    else if (rect.Right > w)
        ScrollTo(Qt::Horizontal, ScrollPositionX() + std::min(rect.Left, rect.Right - w));
}

void TZelDoc::EnsureVisible()
{
    TZelRect rect;
    // The active sketch comes first, then the field being edited, then the first selected field.
    if (ActiveSketch)
        rect = SketchRect(ActiveSketch);
    else if (TZelVirtualField *field = ActiveField ? ActiveField : SelectedFields.value(0))
        rect = FieldRect(field, RecordRect(field->Record));
    scrollIntoView(rect);
}

void TZelDoc::SelectInRect(const TZelRect &rect)
{
    // The editor is closed before the clearing, because CloseEditor puts the edited field back
    // into the selection.
    CloseEditor();
    TZelDocUpdateScope batch(*this);
    ClearSelection();
    SelectedFields.clear();
    SelectedRecords.clear();
    for (int i = 0; i < PageCount(); ++i) {
        const TZelRect pageRect = PageRect(i);
        if (!meets(pageRect, rect))
            continue;
        const TZelVirtualPage *page = Pages().at(i);
        // Sketches are tried before the content rectangle is tested, so one that reaches into the
        // page margin can be caught there as well.
        for (const TZelVirtualRecord *record : page->Parts[1])
            for (TZelVirtualSketch *sketch : record->Sketches)
                if (meets(SketchRect(sketch), rect))
                    SelectSketch(sketch);
        const TZelRect content = ContentRect(pageRect);
        if (!meets(content, rect))
            continue;
        for (int part = 0; part < 3; ++part) {
            const TZelRect partRect = PartRect(i, part, content);
            if (!meets(partRect, rect))
                continue;
            int top = partRect.Top;
            for (TZelVirtualRecord *record : page->Parts[part]) {
                const int height = ToPixels(record->Height);
                const TZelRect band{partRect.Left, top, partRect.Right, top + height};
                // The records of a part are stacked by adding up their heights. The sum must grow
                // before a record is skipped, or every band after it would lie too high.
                top += height;
                if (!meets(band, rect))
                    continue;
                if (!SelectedRecords.contains(record))
                    SelectedRecords.append(record);
                bool any = false;
                for (qsizetype k = record->Fields.size() - 1; k >= 0; --k) {
                    TZelVirtualField *field = record->Fields.at(k);
                    if (meets(FieldRect(field, band), rect))
                        any |= SelectField(field);
                }
                // A body record that the rectangle touches without yielding a field is selected
                // whole, so dragging over the gap in a row selects the row. Where fields were
                // caught, only those are selected.
                if (!any && IsBodyRecord(record))
                    SelectRecord(record);
            }
        }
    }
}

// --- Selection ---

bool TZelDoc::SelectField(TZelVirtualField *field)
{
    // False means that nothing was added, which includes a field that is already selected. Callers
    // use the result to tell whether the selection grew.
    if (!field || !field->BlankField->Visible() || SelectedFields.contains(field))
        return false;
    // A field that cannot be edited is selectable only in the body, where it stands for its row.
    if (!field->BlankField->Editable() && !IsBodyRecord(field->Record))
        return false;
    SelectedFields.append(field);
    if (!SelectedRecords.contains(field->Record))
        SelectedRecords.append(field->Record);
    if (UpdateCount() == 0)
        ApplyPendingUpdates();
    return true;
}

bool TZelDoc::SelectRecord(TZelVirtualRecord *record)
{
    if (!record)
        return false;
    bool selected = false;
    {
        TZelDocUpdateScope batch(*this);
        bool added = false;
        for (TZelVirtualField *field : std::as_const(record->Fields))
            added |= SelectField(field);
        // A record without a single selectable field is entered all the same, so that an empty row
        // can be selected.
        if (!added && !SelectedRecords.contains(record))
            SelectedRecords.append(record);
        selected = SelectedRecords.contains(record);
        if (selected)
            for (TZelVirtualSketch *sketch : std::as_const(record->Sketches))
                SelectSketch(sketch);
    }
    return selected;
}

bool TZelDoc::SelectSketch(TZelVirtualSketch *sketch)
{
    if (!sketch || SelectedSketches.contains(sketch))
        return false;
    SelectedSketches.append(sketch);
    if (UpdateCount() == 0)
        ApplyPendingUpdates();
    return true;
}

void TZelDoc::SendSelectionBackward()
{
    TZelDocUpdateScope batch(*this);
    // The loop runs over a copy, so that it does not depend on SelectedSketches staying unchanged
    // while the core reorders the sketches.
    const QList<TZelVirtualSketch *> sketches = SelectedSketches;
    for (qsizetype i = sketches.size() - 1; i >= 0; --i)
        SendSketchBackward(sketches.at(i));
}

void TZelDoc::BringSelectionForward()
{
    TZelDocUpdateScope batch(*this);
    const QList<TZelVirtualSketch *> sketches = SelectedSketches;
    for (qsizetype i = sketches.size() - 1; i >= 0; --i)
        BringSketchForward(sketches.at(i));
}

void TZelDoc::SendSelectionToBack()
{
    TZelDocUpdateScope batch(*this);
    const QList<TZelVirtualSketch *> sketches = SelectedSketches;
    // Going from last to first keeps the order of the selection: with A, B and C selected, C goes
    // to the back first and A last, so A ends up behind B and B behind C.
    for (qsizetype i = sketches.size() - 1; i >= 0; --i)
        SendSketchToBack(sketches.at(i));
}

void TZelDoc::BringSelectionToFront()
{
    TZelDocUpdateScope batch(*this);
    const QList<TZelVirtualSketch *> sketches = SelectedSketches;
    for (qsizetype i = sketches.size() - 1; i >= 0; --i)
        BringSketchToFront(sketches.at(i));
}

// --- Navigation ---

// The next (or previous) field in document order after from (from the start or the end for
// null) that an editor can open on. Only the heads of continuation groups count: every field
// of a group edits its head, so stopping at a continuation would send Tab back to the head.
TZelVirtualField *TZelDoc::walkEditable(TZelVirtualField *from, bool forward)
{
    const QList<TZelVirtualPage *> &pages = Pages();
    const int pageCount = int(pages.size());
    // Forward runs through pages and parts 0, 1, 2 upwards, backward through the same places in
    // reverse. -1 in r or f means that no record or field has been fixed yet.
    int p = forward ? 0 : pageCount - 1;
    int part = forward ? 0 : 2;
    int r = -1;
    int f = -1;
    bool started = from == nullptr;
    if (from) {
        const TZelVirtualRecord *record = from->Record;
        // A record whose page is not in the document has no neighbours, so the walk finds nothing.
        p = PageIndex(record->Page);
        if (p < 0)
            return nullptr;
        part = PartOf(record);
        r = int(record->Page->Parts[part].indexOf(record));
        f = int(record->Fields.indexOf(from));
    }
    auto acceptable = [&](TZelVirtualField *field) {
        return !field->Prev && field->BlankField->Visible() && CheckFieldRight(field, false);
    };
    const int step = forward ? 1 : -1;
    // Three nested loops resume in the middle when from is given. started stays false for the
    // first part only, so that the record and field of from are kept; each later part begins at
    // its near end for the direction.
    for (; p >= 0 && p < pageCount; p += step, part = forward ? 0 : 2, r = -1) {
        for (; part >= 0 && part <= 2; part += step, r = -1) {
            const QList<TZelVirtualRecord *> &records = pages.at(p)->Parts[part];
            if (!started || r >= 0) {
                // continue inside the given record
            } else {
                r = forward ? 0 : int(records.size()) - 1;
                f = -1;
            }
            for (; r >= 0 && r < records.size(); r += step, f = -1) {
                const QList<TZelVirtualField *> &fields = records.at(r)->Fields;
                // A fixed f is stepped past, so from itself is never returned. Forward from field
                // 2 of 5, the walk tries 3 and 4 and then the next record from 0. Backward from
                // field 0, k becomes -1 and the walk goes straight to the previous record.
                int k = f < 0 ? (forward ? 0 : int(fields.size()) - 1) : f + step;
                for (; k >= 0 && k < fields.size(); k += step)
                    if (acceptable(fields.at(k)))
                        return fields.at(k);
            }
            started = true;
        }
    }
    return nullptr;
}

bool TZelDoc::openFound(TZelVirtualField *field)
{
    if (!field)
        return false;
    EditField(field, 0, 0);
    AddPending(upEditorScroll);
    ApplyPendingUpdates();
    return true;
}

bool TZelDoc::FirstEditableField()
{
    // Inside an update batch no editor is opened, since the layout it would be placed by may still
    // change. The other three moves follow the same rule.
    if (ReadOnly || UpdateCount() > 0)
        return false;
    return openFound(walkEditable(nullptr, true));
}

bool TZelDoc::LastEditableField()
{
    if (ReadOnly || UpdateCount() > 0)
        return false;
    return openFound(walkEditable(nullptr, false));
}

bool TZelDoc::NextEditableField()
{
    if (ReadOnly || UpdateCount() > 0 || !ActiveField)
        return false;
    return openFound(walkEditable(ActiveField, true));
}

bool TZelDoc::PreviousEditableField()
{
    if (ReadOnly || UpdateCount() > 0 || !ActiveField)
        return false;
    return openFound(walkEditable(ActiveField, false));
}

// --- Scrolling ---

void TZelDoc::ScrollRequest(Qt::Orientation orientation, TZelScrollRequest request, int requested)
{
    CloseHelpForm();
    const bool vertical = orientation == Qt::Vertical;
    QScrollBar *bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // The limits come from the current extents and not from the bar. ZelScrollTarget turns the
    // request into a position, or returns false when there is nowhere to go; requested carries the
    // wanted position for ThumbTrack.
    const TZelScrollBarState state = ZelScrollBarFor(vertical ? VerticalExtent() : HorizontalExtent(),
                                                     vertical ? ClientHeight() : ClientWidth(), bar->value());
    int position = 0;
    if (!ZelScrollTarget(state, request, requested, vertical, ClientHeight(), position))
        return;
    // A changed value makes Qt call scrollContentsBy, and that moves the editor along through
    // ScrollBy.
    bar->setValue(position);
    viewport()->update();
}

void TZelDoc::ScrollTo(Qt::Orientation orientation, int position)
{
    QScrollBar *bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

void TZelDoc::scrollContentsBy(int dx, int dy)
{
    // Qt passes the shift of the contents, while ScrollBy wants the change of the scroll position,
    // hence the signs: 40 pixels further down arrives as dy = -40 and becomes ScrollBy(0, 40),
    // which moves the editor up by 40.
    guarded([&] { ScrollBy(-dx, -dy); });
    viewport()->update();
}

void TZelDoc::ScrollBy(int deltaX, int deltaY)
{
    CloseHelpForm();
    if (m_editor) {
        QWidget *widget = m_editor->Widget();
        const int left = widget->x() - deltaX;
        const int top = widget->y() - deltaY;
        if (std::abs(left) > editorLimit || std::abs(top) > editorLimit)
            CloseEditor();
        else
            widget->move(horizontalScrollBar()->maximum() > 0 ? left : widget->x(),
                         verticalScrollBar()->maximum() > 0 ? top : widget->y());
    }
    // The anchor of a drag belongs to the document and not to the view: scrolling down by 30 takes
    // an anchor at y 100 to 70, and the selection band keeps its start on the same text.
    m_dragAnchor -= QPoint(deltaX, deltaY);
}

// --- Painting ---

TZelRect TZelDoc::DragRect() const
{
    if (!ActiveSketch)
        return {};
    // When moving, the point at which the sketch was grabbed stays under the mouse, and the size
    // is unchanged.
    if (m_moveMode) {
        const int left = m_dragPoint.x() - m_dragOffsetX;
        const int top = m_dragPoint.y() - m_dragOffsetY;
        return {left, top, left + SketchToPixels(ActiveSketch->Width), top + SketchToPixels(ActiveSketch->Height)};
    }
    const TZelRect s = SketchRect(ActiveSketch);
    // When resizing, the top left corner stays fixed and the mouse sets the height. With a picture
    // the width follows its proportions: a 200 by 100 bitmap at height 50 becomes 100 wide.
    // Without one the width follows the mouse. Neither side gets below 10 pixels.
    const int height = std::max(10, m_dragPoint.y() - s.Top);
    int width = m_dragPoint.x() - s.Left;
    const TZelVirtualData *picture = ActiveSketch->Picture.get();
    if (picture && !picture->Bitmap.isNull() && picture->Bitmap.height() > 0)
        width = height * picture->Bitmap.width() / picture->Bitmap.height();
    width = std::max(10, width);
    return {s.Left, s.Top, s.Left + width, s.Top + height};
}

TZelRect TZelDoc::bandRect() const
{
    // The corners are sorted, so a drag up and to the left gives the same positive rectangle as
    // one down and to the right.
    return {std::min(m_dragAnchor.x(), m_dragPoint.x()), std::min(m_dragAnchor.y(), m_dragPoint.y()),
            std::max(m_dragAnchor.x(), m_dragPoint.x()), std::max(m_dragAnchor.y(), m_dragPoint.y())};
}

void TZelDoc::PaintPage(QPainter &canvas, const TZelRect &pageRect, int pageIndex, bool printing)
{
    TZelPaintOptions options;
    options.Printing = printing;
    // The clip, the edited field and the drag outline exist only on the screen; a printed page
    // gets none of them.
    if (!printing) {
        options.Clip = canvas.clipBoundingRect().toAlignedRect();
        if (m_editor)
            options.EditedField = ActiveField;
        if (m_captured && ActiveSketch && m_timer.isActive())
            options.DragRect = DragRect();
    }
    if (OnDrawData)
        options.OnDrawData = [this](QPainter &p, const TZelRect &r, bool &drawn) { OnDrawData(this, p, r, drawn); };
    TZelDocPainter(*this, std::move(options)).PaintPage(canvas, pageRect, pageIndex);
}

void TZelDoc::paintEvent(QPaintEvent *e)
{
    const QRect region = e->rect();
    // The flag tells FormulaValue to put off its reports until after the paint. guarded catches a
    // failing paint, so the flag is reset then as well.
    m_painting = true;
    guarded([&] { paintView(region); });
    m_painting = false;
}

void TZelDoc::paintView(const QRect &region)
{
    // During a batch the layout may be half changed, so nothing is drawn from it.
    if (UpdateCount() > 0)
        return;
    QPainter canvas(viewport());
    canvas.setClipRect(region);
    canvas.fillRect(viewport()->rect(), ZelColorToQColor(Color));
    if (PendingUpdates() & upPrinting)
        return;
    const TZelRect client{0, 0, ClientWidth(), ClientHeight()};
    const int pitch = PageHeightPixels() + Space();
    const int offset = VerticalExtent() > ClientHeight() ? ScrollPositionY() : 0;
    // Pages above the view are skipped by division: with a pitch of 1000 and the view scrolled by
    // 2500, drawing starts at page 2. A document that fits the view counts as not scrolled.
    const int first = pitch > 0 ? std::abs(offset) / pitch : 0;
    bool drew = false;
    const QColor shadow = ZelColorToQColor(TZelDocCore::Shadow);
    for (int i = first; i < PageCount(); ++i) {
        const TZelRect page = PageRect(i);
        // meets accepts touching edges, so a page that ends exactly at the top or starts exactly
        // at the bottom is ruled out separately. Pages follow one another downwards, so the first
        // invisible one after a drawn one ends the loop.
        if (!meets(page, client) || page.Bottom <= 0 || page.Top >= client.Bottom) {
            if (drew)
                break;
            continue;
        }
        drew = true;
        // The frame lies one pixel outside the page, so the page is widened by that pixel before
        // the test. Otherwise an update of the frame alone would be left undrawn.
        if (!page.ToQRect().adjusted(-1, -1, 1, 1).intersects(region))
            continue;
        canvas.setPen(shadow);
        canvas.setBrush(ZelColorToQColor(Blank().Color(), Qt::white));
        // QPainter draws an outline one pixel larger than its QRect. For a page from 0 to 100 the
        // line therefore runs at -1 and at 100, just around the page's own pixels 0 to 99.
        canvas.drawRect(QRect(page.Left - 1, page.Top - 1, page.Width() + 1, page.Height() + 1));
        const TZelRect content = ContentRect(page);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRect(content.Left, content.Top, std::max(0, content.Width() - 1),
                              std::max(0, content.Height() - 1)));
        PaintPage(canvas, page, i);
    }
    if (m_captured && !ActiveSketch) {
        const TZelRect band = bandRect();
        // A band without any extent is a plain click and draws nothing.
        if (band.Width() > 0 || band.Height() > 0) {
            canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawRect(band.ToQRect());
        }
    }
    if (m_editor) {
        const QRect g = m_editor->Widget()->geometry();
        // The frame surrounds the editor and is drawn on the viewport one pixel outside the
        // widget, with a dotted line one pixel further out. Each size is reduced by 1 because
        // drawRect adds a pixel.
        TZelRect r{g.x() - 1, g.y() - 1, g.x() + g.width() + 1, g.y() + g.height() + 1};
        canvas.setPen(QPen(ZelColorToQColor(0x800000), 1));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
        const TZelRect focus = grown(r, 1);
        canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
        canvas.drawRect(QRect(focus.Left, focus.Top, focus.Width() - 1, focus.Height() - 1));
    }
}

// --- Events ---

bool TZelDoc::event(QEvent *e)
{
    // A window that loses the mouse mid-drag never sees the release: the drag ends here.
    if (e->type() == QEvent::WindowDeactivate && m_captured)
        releaseCapture();
    // The scroll area passes on only the keyboard's context-menu requests made on itself; one
    // from the mouse is as much the document's as one on the page.
    if (e->type() == QEvent::ContextMenu)
        return QFrame::event(e);
    if (e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        // Shift+F10 asks for the context menu as the Menu key does (the platform of X gives it
        // no meaning): from the editor that has the keyboard, at its caret, or from the control.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            if (QWindow *window = this->window()->windowHandle()) {
                QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), key->modifiers());
                QCoreApplication::sendEvent(window, &request);
            }
            return true;
        }
        // Tab is taken here because QWidget::event would use it to move the focus before
        // keyPressEvent saw it. Backtab gets the Shift modifier added, so that handleTab has one
        // form to test.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const Qt::KeyboardModifiers modifiers =
                key->key() == Qt::Key_Backtab ? (key->modifiers() | Qt::ShiftModifier) : key->modifiers();
            guarded([&] { handleTab(modifiers); });
            viewport()->update();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void TZelDoc::handleTab(Qt::KeyboardModifiers modifiers)
{
    // The keypad flag says nothing about the user's intent and is masked out. Combinations other
    // than plain Tab and Shift+Tab do nothing here.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held == Qt::NoModifier) {
        if (m_editor) {
            if (!NextEditableField()) {
                // Past the last field the editor is closed, which commits its text, and the focus
                // leaves the control. setFocus comes first so that the step along the focus chain
                // starts from this control and not from the editor that is going away.
                EditField(nullptr);
                setFocus();
                focusNextPrevChild(true);
            }
        } else {
            FirstEditableField();
        }
    } else if (held == Qt::ShiftModifier) {
        if (m_editor) {
            if (!PreviousEditableField()) {
                EditField(nullptr);
                setFocus();
                focusNextPrevChild(false);
            }
        } else {
            LastEditableField();
        }
    }
}

void TZelDoc::keyPressEvent(QKeyEvent *e)
{
    guarded([&] {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        switch (e->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            // Read-only documents keep everything; selecting to copy stays possible.
            if (!ReadOnly)
                DeleteSelected();
            break;
        // Ctrl swaps the direction, but the defaults differ: the page keys scroll vertically
        // without it, Home and End horizontally. Ctrl+Home therefore goes to the top of the
        // document.
        case Qt::Key_PageUp:
            ScrollRequest(ctrl ? Qt::Horizontal : Qt::Vertical, TZelScrollRequest::PageUp);
            break;
        case Qt::Key_PageDown:
            ScrollRequest(ctrl ? Qt::Horizontal : Qt::Vertical, TZelScrollRequest::PageDown);
            break;
        case Qt::Key_Home:
            ScrollRequest(ctrl ? Qt::Vertical : Qt::Horizontal, TZelScrollRequest::Top);
            break;
        case Qt::Key_End:
            ScrollRequest(ctrl ? Qt::Vertical : Qt::Horizontal, TZelScrollRequest::Bottom);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(e);
            break;
        }
    });
    viewport()->update();
}

void TZelDoc::keyReleaseEvent(QKeyEvent *e)
{
    guarded([&] {
        const Qt::KeyboardModifiers held = e->modifiers() & ~Qt::KeypadModifier;
        // When Tab brings the focus here from another widget, that widget got the key press and
        // this control sees only the release. The release then opens the first field, or the last
        // one for Shift+Tab.
        if (e->key() == Qt::Key_Tab && held == Qt::NoModifier)
            FirstEditableField();
        else if (e->key() == Qt::Key_Backtab || (e->key() == Qt::Key_Tab && held == Qt::ShiftModifier))
            LastEditableField();
    });
    QAbstractScrollArea::keyReleaseEvent(e);
}

void TZelDoc::resizeEvent(QResizeEvent *e)
{
    CloseHelpForm();
    QAbstractScrollArea::resizeEvent(e);
    guarded([&] {
        // The scroll range comes first, since it may change the scroll position from which the
        // editor's place is worked out.
        ScrollExtentsChanged();
        PlaceEditor();
    });
}

void TZelDoc::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void TZelDoc::focusOutEvent(QFocusEvent *e)
{
    CloseHelpForm();
    viewport()->update();
    e->accept();
}

void TZelDoc::wheelEvent(QWheelEvent *e)
{
    guarded([&] {
        const QPoint delta = e->angleDelta();
        // Three lines of 20 pixels a notch, as a wheel scrolls text elsewhere.
        if (delta.y() != 0)
            ScrollRequest(Qt::Vertical, TZelScrollRequest::ThumbTrack,
                          std::clamp(ScrollPositionY() - delta.y() / 2, 0, verticalScrollBar()->maximum()));
        else if (delta.x() != 0)
            ScrollRequest(Qt::Horizontal, TZelScrollRequest::ThumbTrack,
                          std::clamp(ScrollPositionX() - delta.x() / 2, 0, horizontalScrollBar()->maximum()));
    });
    // Accepted even when the document could not scroll further, so that a surrounding scroll area
    // does not start moving instead.
    e->accept();
}

void TZelDoc::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    CloseHelpForm();
    if (PendingUpdates() & upPrinting)
        return;
    // With the eyedropper armed the press does nothing; the colour is picked on release.
    if (EyedropperArmed)
        return;
    guarded([&] {
        const QPoint point = e->position().toPoint();
        m_lastMouse = point;
        viewport()->setCursor(Qt::ArrowCursor);
        m_dragAnchor = m_dragPoint = point;
        m_moveMode = true;
        m_dragOffsetX = m_dragOffsetY = 0;
        const TZelSketchHit hit = ZelSketchAtPoint(*this, point.x(), point.y());
        // Makes a sketch the one being dragged. The hit gives the mouse's offset within the
        // sketch, and the rectangle is rebuilt from it. In the grip the drag point is set to the
        // lower right corner, so DragRect starts from the sketch's present size and not from
        // wherever in the grip the mouse went down.
        auto take = [&](TZelVirtualSketch *sketch) {
            ActiveSketch = sketch;
            m_dragOffsetX = hit.X;
            m_dragOffsetY = hit.Y;
            const TZelRect rect{point.x() - hit.X, point.y() - hit.Y,
                                point.x() - hit.X + SketchToPixels(sketch->Width),
                                point.y() - hit.Y + SketchToPixels(sketch->Height)};
            if (ZelInGrip(rect, point.x(), point.y())) {
                m_moveMode = false;
                m_dragAnchor = QPoint(rect.Left, rect.Top);
                m_dragPoint = QPoint(rect.Right, rect.Bottom);
                viewport()->setCursor(Qt::SizeFDiagCursor);
            } else {
                viewport()->setCursor(Qt::ClosedHandCursor);
            }
        };
        if (!ActiveSketch) {
            if (hit.Sketch) {
                // EditField clears the active sketch and the selection, so it must run before the
                // new sketch is taken.
                EditField(nullptr);
                take(hit.Sketch);
                SelectSketch(hit.Sketch);
            }
        } else if (hit.Sketch) {
            // Another sketch takes the place of the active one in the selection, at the same
            // position in the list, and the other selected sketches stay.
            if (hit.Sketch != ActiveSketch) {
                const qsizetype at = SelectedSketches.indexOf(ActiveSketch);
                if (at >= 0)
                    SelectedSketches[at] = hit.Sketch;
                else
                    SelectedSketches.append(hit.Sketch);
            }
            take(hit.Sketch);
        } else {
            SelectedSketches.removeAll(ActiveSketch);
            ActiveSketch = nullptr;
        }
        if (!ActiveSketch)
            EditField(nullptr);
        if (!hasFocus() && !(m_editor && m_editor->Widget()->hasFocus()))
            setFocus();
        ApplyPendingUpdates();
        AddPending(upMouseCapture);
        // The drag lasts from here until releaseCapture. The timer is needed because a mouse held
        // still outside the view sends no moves, yet the view should keep scrolling.
        m_captured = true;
        m_timer.start();
    });
}

void TZelDoc::updateDrag(const QPoint &point)
{
    m_dragPoint = point;
    viewport()->update();
}

void TZelDoc::mouseMoveEvent(QMouseEvent *e)
{
    guarded([&] {
        const QPoint point = e->position().toPoint();
        m_lastMouse = point;
        if (EyedropperArmed) {
            viewport()->setCursor(ZelSketchAtPoint(*this, point.x(), point.y()).Sketch ? Qt::PointingHandCursor
                                                                                       : Qt::ArrowCursor);
            return;
        }
        if (m_captured) {
            updateDrag(point);
            return;
        }
        if (ActiveSketch)
            viewport()->setCursor(ZelInGrip(SketchRect(ActiveSketch), point.x(), point.y()) ? Qt::SizeFDiagCursor
                                                                                             : Qt::ArrowCursor);
    });
}

void TZelDoc::releaseCapture()
{
    // This only ends the drag. A move or resize is carried out by mouseReleaseEvent, so a drag cut
    // short by a deactivated window changes nothing.
    m_captured = false;
    m_timer.stop();
}

void TZelDoc::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (PendingUpdates() & upPrinting)
        return;
    guarded([&] {
        const QPoint point = e->position().toPoint();
        m_lastMouse = point;
        viewport()->setCursor(Qt::ArrowCursor);
        if (EyedropperArmed) {
            // The eyedropper works for one click and is disarmed even if no colour can be taken at
            // that point.
            EyedropperArmed = false;
            pickColor(point);
            return;
        }
        if (m_captured)
            m_dragPoint = point;
        releaseCapture();
        const TZelRect band = bandRect();
        if (!ActiveSketch) {
            if (band.Width() == 0 && band.Height() == 0)
                ActiveSketch = ZelSketchAtPoint(*this, point.x(), point.y()).Sketch;
            if (!ActiveSketch) {
                // The field under the mouse is looked up before the selection changes and the band
                // selects. An editor opens only if the band caught no field, so a click opens one
                // while a drag across fields selects them.
                const TZelFieldHit hit = ZelEditableFieldAt(*this, point.x(), point.y());
                SelectedRecords.clear();
                SelectedFields.clear();
                SelectedSketches.clear();
                if (band.Width() > 0 || band.Height() > 0)
                    SelectInRect(band);
                if (hit.Field && SelectedFields.isEmpty())
                    EditField(HeadField(hit.Field), hit.CaretColumn, hit.CaretLine);
                if (OnBlankFieldClick) {
                    // The handler also hears of a field that cannot be edited, and gets null when
                    // the click met no field.
                    const TZelVirtualField *clicked = hit.Field ? hit.Field : ZelFieldAtPoint(*this, point.x(), point.y());
                    OnBlankFieldClick(clicked ? clicked->BlankField : nullptr);
                }
            }
        } else if (!ReadOnly) {
            TZelVirtualSketch *sketch = ActiveSketch;
            const TZelRect d = DragRect();
            if (m_moveMode) {
                // The target is the record under the upper left corner of the dragged rectangle,
                // not under the mouse. Without a record there the sketch stays where it was and is
                // deselected. Within its own record only its position changes, and over another
                // record it is moved across.
                const TZelRecordHit target = ZelDropRecordAt(*this, d.Left, d.Top);
                if (!target.Record) {
                    SelectedSketches.removeAll(sketch);
                    ActiveSketch = nullptr;
                } else if (target.Record == sketch->Record) {
                    SetSketchRect(sketch, PixelsToSketch(target.X), sketch->Height, sketch->Width,
                                  PixelsToSketch(target.Y));
                } else {
                    MoveSketch(target.Record, sketch, PixelsToSketch(target.X), sketch->Height, sketch->Width,
                               PixelsToSketch(target.Y));
                }
            } else {
                // Resizing keeps the position and takes the size that DragRect showed last.
                SetSketchRect(sketch, sketch->Left, PixelsToSketch(d.Height()), PixelsToSketch(d.Width()),
                              sketch->Top);
            }
        }
        ApplyPendingUpdates();
        DoSelectedChanged();
    });
    viewport()->update();
}

void TZelDoc::dragTimerTick()
{
    const QPoint point = m_lastMouse;
    // How far the mouse is beyond the view: for a width of 400, -15 gives -15, 430 gives 30 and
    // 200 gives 0. Each tick scrolls by that amount, so the view moves faster the further out the
    // mouse is.
    auto overshoot = [](int v, int size) { return v < 0 ? v : (v > size ? v - size : 0); };
    const int dx = overshoot(point.x(), ClientWidth());
    const int dy = overshoot(point.y(), ClientHeight());
    if (dx != 0 && ClientWidth() < HorizontalExtent()) {
        const int to = std::max(0, ScrollPositionX() + dx);
        if (to != ScrollPositionX())
            ScrollTo(Qt::Horizontal, to);
    }
    if (dy != 0 && ClientHeight() < VerticalExtent()) {
        const int to = std::max(0, ScrollPositionY() + dy);
        if (to != ScrollPositionY())
            ScrollTo(Qt::Vertical, to);
    }
    // The mouse may not have moved, but the document beneath it has, so the drag is brought up to
    // date with the same point.
    updateDrag(point);
    if (ActiveSketch && !(PendingUpdates() & upPrinting) && UpdateCount() == 0)
        viewport()->update();
}

void TZelDoc::pickColor(const QPoint &point)
{
    const TZelSketchHit hit = ZelSketchAtPoint(*this, point.x(), point.y());
    if (ReadOnly || !hit.Sketch || !hit.Sketch->Picture || hit.Sketch->Picture->Bitmap.isNull())
        return;
    const int width = SketchToPixels(hit.Sketch->Width);
    const int height = SketchToPixels(hit.Sketch->Height);
    if (width <= 0 || height <= 0)
        return;
    // The picture is drawn on white at the size it has in the view, so the offset of the hit is
    // directly the pixel to read. The inner block ends the painter before the image is read.
    QImage bitmap(width, height, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter p(&bitmap);
        TZelDocPainter::DrawPictureFitted(p, {0, 0, width, height}, 0xFFFFFF, false, hit.Sketch->Picture.get());
    }
    // A hit on the far edge can lie one past the last pixel: in an image 80 wide the columns end
    // at 79.
    if (!bitmap.rect().contains(hit.X, hit.Y))
        return;
    SetSelectionSketchTransparentColor(QColorToZelColor(bitmap.pixelColor(hit.X, hit.Y)));
}

// --- Dropped files ---

void TZelDoc::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TZelDoc::dragMoveEvent(QDragMoveEvent *e)
{
    // The position is kept because LinkPicture uses it to find the record under the drop.
    m_lastMouse = e->position().toPoint();
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TZelDoc::dropEvent(QDropEvent *e)
{
    m_lastMouse = e->position().toPoint();
    const QList<QUrl> urls = e->mimeData()->urls();
    // Each file has its own guarded call, so one that fails is reported and the next is still
    // tried.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            guarded([&] { DropFile(url.toLocalFile()); });
    e->acceptProposedAction();
}

void TZelDoc::DropFile(const QString &fileName)
{
    // Dropping a file edits the document: a read-only one keeps what it shows.
    if (ReadOnly)
        return;
    const QFileInfo info(fileName);
    // Compared in lower case and with its dot, so PICTURE.PNG counts as ".png". A name without a
    // suffix gives an empty string.
    const QString extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix().toLower();
    bool allowed = true;
    // Without a handler a drop is allowed. The handler sees the extension and may refuse.
    if (OnRightDrop)
        OnRightDrop(this, extension, allowed);
    if (extension == QLatin1String(".xml")) {
        bool paste = false;
        // A refused drop may still be allowed as a paste. The first replaces the whole document,
        // the second inserts the file's content into it, as the branch below shows.
        if (!allowed && OnRightPaste)
            OnRightPaste(this, cmPages, paste);
        if (!allowed && !paste)
            return;
        if (!info.isFile())
            throw TZelException(invalidDocument);
        // Loaded apart, so that a file that is no document leaves this one and its history alone.
        TZelDocCore dropped;
        // The separate core gets this document's handler, so the file is loaded under the same
        // transformation scheme.
        dropped.OnGetTransformScheme = OnGetTransformScheme;
        try {
            dropped.LoadFromFile(fileName);
        } catch (const TZelException &) {
            throw TZelException(invalidDocument);
        }
        // A file can load without an error and still hold no pages or sections; it must not
        // replace the document either.
        if (dropped.Pages().isEmpty() || dropped.Blank().Sections().Count() == 0)
            throw TZelException(invalidDocument);
        if (allowed)
            Assign(&dropped);
        else
            InsertFromDocument(&dropped, QString(), false);
        return;
    }
    if (allowed && (extension == QLatin1String(".bmp") || extension == QLatin1String(".jpg")
                    || extension == QLatin1String(".png"))) {
        LinkPicture(fileName);
        return;
    }
    // Reached by unknown extensions and also by a picture whose drop was refused.
    throw TZelException(rsexinvalidfileformat);
}

bool TZelDoc::LinkPicture(const QString &fileName)
{
    QList<TZelVirtualField *> fields;
    TZelVirtualRecord *record = nullptr;
    int x = 0;
    int y = 0;
    bool known = false;
    // An open editor decides the target: its field, and its record too if that lies in the body. A
    // sketch is then placed at 0, 0 in the record and not at the mouse.
    if (m_editor && ActiveField) {
        fields.append(ActiveField);
        if (IsBodyRecord(ActiveField->Record)) {
            record = ActiveField->Record;
            known = true;
        }
        CloseEditor();
    } else {
        for (TZelVirtualField *field : std::as_const(SelectedFields)) {
            // Selected parts of one continuation group share a head and count once, so the picture
            // is set once for the group.
            TZelVirtualField *head = HeadField(field);
            if (!fields.contains(head) && head->BlankField->Visible() && CheckFieldRight(head, false))
                fields.append(head);
        }
    }
    if (!known) {
        // No record is known from an editor, so the one under the last mouse position is used,
        // together with the offset within it.
        const TZelRecordHit hit = ZelBodyRecordAt(*this, m_lastMouse.x(), m_lastMouse.y());
        record = hit.Record;
        x = hit.X;
        y = hit.Y;
    }
    auto addSketch = [&] {
        TZelDocUpdateScope batch(*this);
        AddSketchAt(fileName, record, x, y);
    };
    auto setPictures = [&] {
        TZelDocUpdateScope batch(*this);
        for (TZelVirtualField *field : std::as_const(fields))
            SetFieldPicture(field, fileName, {});
    };
    // With both a record and fields at hand the picture could become a sketch or a field's
    // background, so the user chooses. Cancel changes nothing, and the function still returns
    // true; having no target at all is what throws.
    if (record && !fields.isEmpty()) {
        const QString question = rsquaddassketch + QStringLiteral("\r\n") + rsqulinkyesassketch
                                 + QStringLiteral("\r\n") + rsqulinknoasbackground;
        const QMessageBox::StandardButton answer = ZelAskYesNoCancel(this, ZelAppCaption(), question);
        if (answer == QMessageBox::Yes)
            addSketch();
        else if (answer == QMessageBox::No)
            setPictures();
    } else if (record) {
        addSketch();
    } else if (fields.isEmpty()) {
        throw TZelException(rserrdocrecorfldisnotfound);
    } else {
        setPictures();
    }
    return true;
}
