#pragma once
// The versions and revisions of one document as a two-level tree under a status strip; the
// marked revision is activated as a new version N+1.0, or the active version is deactivated.
// The caller holds the document's edit lock for the whole time the window is open.
#include "data/ZelItemRef.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"

#include <QDateTime>
#include <QString>

class QPushButton;
class TZelLockCaption;

// The record of a revision tree node; owned by the node. A version node uses Version only.
struct TZelRevisionNodeData
{
    qint64 FileUK = 0;
    qint64 DocUK = 0;
    QString TypeId;
    int Version = 0;
    int Revision = 0;
    QString FileUUID;
    QString RevDesc;
    qint64 EmpUK = 0;
    QString EmpFull;
    QDateTime DtCreate;
    QDateTime DtUpdate;
    QDateTime ActiveDtBeg; // null when never activated
    QDateTime ActiveDtEnd; // null while active
    qint64 Replaced = 0;   // FILE_UK of the successor; 0 when none
    bool Marked = false;
    bool IsRevision = false;

    bool IsActive() const { return ActiveDtBeg.isValid() && !ActiveDtEnd.isValid(); }
};

class TZelRevisionForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    using Node = TZelBaseNode;

    explicit TZelRevisionForm(QWidget *owner = nullptr);
    ~TZelRevisionForm() override;

    // True when the document has at least one revision; objects have none.
    bool LoadRevisions(TZelItemKind kind, qint64 key);
    void ActivateRevision();
    void CancelVersion();
    Node *GetMarkedNode() const;
    Node *FindRevisionNode(qint64 fileKey) const;
    static TZelRevisionNodeData *NodeData(const Node *node)
    {
        return node ? static_cast<TZelRevisionNodeData *>(node->Data) : nullptr;
    }
    // The cell text of a column tag.
    QString CellText(const Node *node, int tag) const;
    // A mark set on; switching it off is ignored, so one revision stays marked.
    void SetMarked(Node *node);

    QPushButton *ActivateButton;
    QPushButton *CancelButton;
    QPushButton *DeactivateButton;
    TZelLockCaption *StatusCaption;
    TZelTreeList *RevTree;

private:
    TZelItemKind Kind = TZelItemKind::None;
};
