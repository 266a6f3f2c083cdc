#pragma once
// The workspace's command dispatcher: every ribbon command, menu item and key of the main window
// that acts on the active document tab, the document context menu, the record-group menus, the
// sketch and background commands, and the hooks a document control asks of its owner.
#include "data/ZelItemRef.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

struct IZelDocHelpData;
class QAction;
class QMenu;
class TZelDoc;
class TZelDocCore;
class TZelProjectForm;
class TZelSectionItem;
class TZelTabSheet;
struct TZelTabData;

// The document revision the user picked for an insertion: document key, file key (0 for a
// document without revisions) and type id. By default the search window picks it.
using TZelRevisionPicker = std::function<bool(QWidget *owner, TZelItemRef &picked)>;
// An empty picker restores the search window's.
void ZelSetRevisionPicker(TZelRevisionPicker picker);
// The search window over the documents, revisions offered; True after an accepted pick.
bool ZelSearchRevisionPicker(QWidget *owner, TZelItemRef &picked);
// Accepts only a document with a key and a type id.
bool ZelRevisionPickable(const TZelItemRef &item);

// The blank's body sections that are not extensions, in blank order.
QList<const TZelSectionItem *> ZelBodySections(const TZelDocCore &doc);
// The zoom after one step: +25 up to 500, -25 down to 25.
int ZelZoomInStep(int value);
int ZelZoomOutStep(int value);
// The clipboard mode of a copy, or -1 when nothing is to be copied.
int ZelCopyMode(const TZelDocCore &doc);
// The question of an import across blanks.
QString ZelImportQuestion(const TZelDocCore &source, const TZelDocCore &target);
// The target names of extracted sketches: the first to the chosen name, each further one numbered
// (X.png, X1.png, ...), skipping names that exist already.
QStringList ZelSketchFileNames(const QString &chosen, int count);
// The document variables of a tab: ID, NAME, VERSION, FILENAME; empty for any other name.
QString ZelDocumentVariable(const TZelTabData &tab, const QString &name);

class TZelWorkspaceCommands : public QObject
{
    Q_OBJECT
public:
    // Hooks itself into the workspace: its commands, its new tabs and its document menu.
    explicit TZelWorkspaceCommands(TZelProjectForm *form);
    ~TZelWorkspaceCommands() override;

    // The dispatch by the sender's name (an action, or the ribbon's font combo boxes); always True.
    bool Execute(QObject *sender);

    // Commands acting on the active tab.
    void ClearDocument();
    void PrintDocument();
    void ShowDocumentInfo();
    void ShowProjectManager();
    void DeleteSelected();
    void ClearRecords();
    void ZoomIn();
    void ZoomOut();
    void ToggleFontStyle(int bit);
    void SetAlign(int value);
    void SetLayout(int value);
    void FontName(const QString &name);
    void FontSize(int size);
    void ChooseFontColor();
    void ShowFontCaseMenu();
    void FontCaseItemClick(int tag);
    void ChangeBlank();
    void ReloadBlank();
    void ClearFields();
    void ClearFieldsByName();
    void InsertFromDocument();
    void Undo();
    void Redo();
    void ExportToXml();
    void ExportToImages();
    void ExportToTable();
    void ImportFromXml();
    void EditCopy();
    void EditCut();
    void EditPaste();
    void EditSelectAll();
    void EditFind();
    void EditFindNext();
    void EditReplace();
    void ShowCharMap();

    // Menus.
    void DocumentPopup(const QPoint &at);
    void ShowRecordGroupMenu(int mode);
    void RecordGroupItemClick(int tag);
    void AddRecordItemClick(int tag);
    void InsertBeforeItemClick(int tag);
    void InsertAfterItemClick(int tag);

    // Sketches and field backgrounds; the point is in document coordinates, (-1, -1) from the ribbon.
    void SketchAdd(const QPoint &at = QPoint(-1, -1));
    void SketchReplace();
    void SketchExtract();
    void SketchTransparentClick(int tag);
    void SketchTransparentColorClick(int tag);
    void FieldBackgroundAdd();
    void FieldBackgroundDelete();

    // A field's value-help request: every plug-in's help for the tab's document type, each one
    // guarded. The document control raises it once its plug-in interfaces are offered.
    void FieldHelpData(TZelDoc *sender, IZelDocHelpData *request);
    // The formula engine's question for a name it does not know.
    void GetDocumentVariable(TZelDocCore *doc, const QString &name, const QStringList &params, QString &value);

    TZelProjectForm *Form() const { return m_form; }

protected:
    // The document control's print; tests replace it.
    virtual void RunPrint(TZelDoc *doc, const QString &title);
    // Saves a modified document in edit mode after asking; True to go on.
    bool SaveBeforeContinuing();

private:
    TZelTabSheet *tab() const;
    TZelTabData *data() const;
    TZelDoc *doc() const;
    bool editing() const;
    void tabCreated(TZelTabSheet *tab);
    void selectionFollowed();
    void addRecordOf(int sectionIndex, int mode);
    void fillGroupMenu(QMenu *menu, void (TZelWorkspaceCommands::*click)(int));
    QString pictureToOpen();
    // The file an export writes: asked in the save dialog, the suffix added to a name typed
    // without one, a file it replaces confirmed. Empty when the user cancels.
    QString ExportFileName(const QString &filter, const QString &suffix);

    TZelProjectForm *m_form;
};
