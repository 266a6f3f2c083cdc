#pragma once
// The document control: a scroll area that shows a document page by page as it prints, and
// lets the user move through its fields, select, drag sketches and type into fields in place.
// It keeps no document state of its own: painting reads the core's layout, keys and mouse call
// the core's operations.
#include "document/ZelDocCore.h"
#include "document/ZelDocEditors.h"
#include "document/ZelDocFormula.h"
#include "document/ZelDocScroll.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;

class TZelDoc : public QAbstractScrollArea, public TZelDocCore, private TZelDocEditorHost
{
    Q_OBJECT

public:
    explicit TZelDoc(QWidget *parent = nullptr);
    ~TZelDoc() override;

    // --- Properties of the view ---
    int Color = 0xEFE0CF;
    void SetShadow(int value);
    void SetShowEditable(bool value);
    TZelDocFormula &Formula() { return *m_formula; }

    // --- Events ---
    // The blank field clicked (null on an empty place).
    std::function<void(const TZelFieldItem *sender)> OnBlankFieldClick;
    std::function<void(TZelDoc *sender, QPainter &canvas, const TZelRect &rect, bool &drawn)> OnDrawData;
    std::function<void(TZelDoc *sender, const QString &extension, bool &allowed)> OnRightDrop;
    std::function<void(TZelDoc *sender, TZelDocClipboardMode mode, bool &allowed)> OnRightPaste;
    // The value-help popup: shown for an editor on Ctrl+Space, closed by CloseHelpForm.
    std::function<void(TZelDoc *sender, QWidget *editor)> OnValueHelp;
    std::function<void(TZelDoc *sender)> OnCloseHelpForm;

    // --- Editing in place ---
    // Commits and closes the open editor, clears the selection, and opens an editor on field.
    void EditField(TZelVirtualField *field, int caretColumn = 0, int caretLine = 0);
    TZelFieldEditor *Editor() const { return m_editor; }
    void PlaceEditor();
    void RevealCaret();
    void ReloadEditorText();
    int MemoHeight() const;
    void CloseHelpForm();
    void InsertTextInEditor(const QString &text);

    // --- Undo commits the open editor first, so that it cannot write its old text back ---
    void Undo();
    void Redo();

    // --- Operations by place and by absolute record index ---
    QString GetFieldValue(int page, int part, int record, const QString &field);
    QString GetFieldDisplayText(int page, int part, int record, const QString &field);
    QString GetRecordFieldValue(int recordIndex, const QString &field);
    QString GetRecordFieldText(int recordIndex, const QString &field);
    void SetFieldText(int page, int part, int record, const QString &field, const QString &text);
    void SetRecordFieldText(int recordIndex, const QString &field, const QString &text);
    bool IsEditing() const { return EditorOpen(); }
    bool GetReadOnly() const { return ReadOnly; }
    int GetRecordIndex(int page, int part, int record) const { return RecordIndexAt(page, part, record); }
    bool GetRecordPosition(int index, int &page, int &part, int &record) const;
    QString GetRecordSection(int index) const;
    int PageCount() const { return int(Pages().size()); }
    void SelectAll();
    void SelectAllBodyRecords();
    void EnsureVisible();
    void SelectInRect(const TZelRect &rect);

    // --- Format of the reference field ---
    TZelAlignment GetAlign() { return GetFieldAlign(ReferenceField()); }
    int GetFontColor() { return GetFieldFontColor(ReferenceField()); }
    TZelLayout GetLayout() { return GetFieldLayout(ReferenceField()); }
    QString GetFontName() { return GetFieldFontName(ReferenceField()); }
    int GetFontSize() { return GetFieldFontSize(ReferenceField()); }
    int GetFontStyle() { return GetFieldFontStyle(ReferenceField()); }
    QString GetActiveFieldText() const { return FieldText(ActiveField); }

    // --- Value help ---
    QString OnHelpFormGetFilterText();
    void OnHelpFormInputText(const QString &text);
    void OnHelpFormSetValue(const QString &value, const QString &caption);

    // --- Selection and navigation ---
    bool SelectField(TZelVirtualField *field);
    bool SelectRecord(TZelVirtualRecord *record);
    bool SelectSketch(TZelVirtualSketch *sketch);
    void SendSelectionBackward();
    void BringSelectionForward();
    void SendSelectionToBack();
    void BringSelectionToFront();
    // The selected body records that bound an insertion before or after the selection.
    TZelVirtualRecord *FirstSelectedBodyRecord() const { return FrontSelectedRecord(); }
    TZelVirtualRecord *LastSelectedBodyRecord() const { return EndSelectedRecord(); }
    bool FirstEditableField();
    bool LastEditableField();
    bool NextEditableField();
    bool PreviousEditableField();

    // --- Scrolling ---
    void ScrollRequest(Qt::Orientation orientation, TZelScrollRequest request, int requested = 0);
    // Sets a scroll position directly, within the bar's range.
    void ScrollTo(Qt::Orientation orientation, int position);
    virtual void ScrollBy(int deltaX, int deltaY);

    // --- Dropped files ---
    void DropFile(const QString &fileName);
    bool LinkPicture(const QString &fileName);

    // --- Clipboard: the document's own format "CF_ZELDOC"; field text through the open editor ---
    // Asked before a copy and a cut; set allowed False to refuse.
    std::function<void(TZelDoc *sender, TZelDocClipboardMode mode, bool &allowed)> OnRightCopy;
    void CopyToClipboard(TZelDocClipboardMode mode);
    void CutToClipboard(TZelDocClipboardMode mode);
    void PasteFromClipboard();

    // --- Find and replace (case ignored) ---
    // Each selects and shows the field found; null when none.
    TZelVirtualField *FindFirst(const QString &text, bool matchCase, bool bodyOnly);
    TZelVirtualField *FindFrom(TZelVirtualField *field, const QString &text, bool matchCase, bool bodyOnly);
    void FindNext();
    void ShowFindDialog();
    void ShowReplaceDialog();

    // --- Printing ---
    // Asks for printer, range and copies and prints; nothing while a print runs.
    void Print(const QString &title);
    // Prints pages from..to (from 1) on a printer the caller set up, each page filling it.
    void PrintPages(QPrinter &printer, int fromPage, int toPage);

    // --- Painting ---
    void PaintPage(QPainter &canvas, const TZelRect &pageRect, int pageIndex, bool printing = false);
    // Where the active sketch is drawn while the mouse drags it.
    TZelRect DragRect() const;
    bool Dragging() const { return m_captured; }

    // --- The core's seams ---
    int ClientWidth() const override;
    int ClientHeight() const override;
    bool HasParentView() const override { return true; }
    bool IsViewVisible() const override { return isVisible(); }
    int ScrollPositionX() const override;
    int ScrollPositionY() const override;
    void Invalidate() override;
    void ScrollExtentsChanged() override;
    bool EditorOpen() const override { return m_editor != nullptr; }
    // Commits and closes the editor; its field stays selected.
    void CloseEditor() override;
    void OpenEditor(TZelVirtualField *field) override;
    int EditorBottom() const override;
    void ApplyEditorUpdates(unsigned flags) override;
    // While painting, an error of a formula draws the field without a value and is reported
    // once; elsewhere it reaches the caller.
    QString FormulaValue(TZelVirtualField *field) override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void EditorTabKey(Qt::KeyboardModifiers modifiers) override;
    void EditorKeyUp() override;
    void EditorWheel(QWheelEvent *event, QWidget *from) override;
    void EditorValueHelp(QWidget *editor) override;
    void EditorTextChanged() override;
    void EditorRefused(const QString &message) override;

    // Runs an input handler; an error is reported instead of leaving the handler.
    template <class F>
    void guarded(F &&handler);
    void reportError(const QString &message);
    void paintView(const QRect &region);
    void handleTab(Qt::KeyboardModifiers modifiers);
    void releaseCapture();
    void dragTimerTick();
    void updateDrag(const QPoint &point);
    void pickColor(const QPoint &point);
    void setCaretFromHit(int column, int line);
    bool openFound(TZelVirtualField *field);
    TZelVirtualField *walkEditable(TZelVirtualField *from, bool forward);
    TZelRect bandRect() const;
    void scrollIntoView(const TZelRect &rect);

    std::unique_ptr<TZelDocFormula> m_formula;
    TZelFieldEditor *m_editor = nullptr;
    QTimer m_timer;
    QPoint m_dragAnchor;
    QPoint m_dragPoint;
    QPoint m_lastMouse;
    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
    bool m_moveMode = true;
    bool m_captured = false;
    bool m_painting = false;
    bool m_printDialogOpen = false; // the print dialog is up: no second print run
    QSet<QString> m_reportedErrors;
    // A refused edit is reported after the event that made it; a burst of them (a held key) once.
    bool m_refusalPending = false;
};
