#pragma once
// The card in which an object or a document is created, or its designation, name and (for
// objects) unit, purchase sign and classifier code are edited. In edit mode it holds the item's
// edit lock from OpenItem until it closes or is freed.
#include "data/ZelItemRef.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TZelOrvaTypeItem;

// One DOC row.
class TZelOrvaDoc
{
public:
    TZelOrvaDoc() { Create(); }
    virtual ~TZelOrvaDoc() = default;
    // Keeps DOC_UK.
    virtual void Clear();
    virtual void Create();
    bool Load(qint64 key);

    qint64 DOC_UK = 0;
    QString DOC_ID;
    QString DOC_NAME;
    QString DT_ID;
    int IS_DELETED = 0;
};

// One OBJ row.
class TZelOrvaObj
{
public:
    TZelOrvaObj() { Create(); }
    virtual ~TZelOrvaObj() = default;
    virtual void Clear();
    virtual void Create() { Clear(); }
    bool Load(qint64 key);

    int IS_DELETED = 0;
    qint64 OBJ_UK = 0;
    QString OBJ_ID;
    QString OBJ_NAME;
    QString OKEI_ID;
    QString OKPD_II_ID;
    QString OT_ID;
    int PUR_ID = 0;
};

// The record of a type tree node; owned by the node.
struct TZelPrjMgrTypeNodeData
{
    qint64 CategoryUK = 0;
    QString Text;
    const TZelOrvaTypeItem *TypeItem = nullptr; // the types cache's item; null for a category
    bool Marked = false;
};

class TZelPrjMgrObjForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    using Node = TZelBaseNode;

    explicit TZelPrjMgrObjForm(QWidget *owner = nullptr);
    // Releases the edit lock of a card that was never shown or closed.
    ~TZelPrjMgrObjForm() override;

    // Mode 0 create, 1 edit. False, showing why, when the item
    // cannot be locked; a failure after the lock was taken releases it and raises.
    bool OpenItem(TZelItemKind kind, int mode, qint64 key);
    TZelItemKind GetKind() const { return Kind; }
    qint64 GetKey() const;

    virtual void UpdateControls(Node *node);
    virtual void FillAutoDesignation();
    virtual void MarkTypeNode(Node *node);
    virtual void ReleaseItem();
    // "ОК": raises the reason when the entries cannot be saved; the card then stays open.
    virtual void ValidateAndSave();
    virtual void AutoIdCheckClick();

    bool IsLocked() const { return Locked; }
    Node *MarkedNode() const;
    static TZelPrjMgrTypeNodeData *NodeData(const Node *node)
    {
        return node ? static_cast<TZelPrjMgrTypeNodeData *>(node->Data) : nullptr;
    }

    // The controls, for the manager and the tests.
    QPushButton *CancelButton;
    QPushButton *OkButton;
    QComboBox *UnitCombo;
    QComboBox *OkpdCombo;
    QComboBox *PurchaseCombo;
    QCheckBox *AutoIdCheck;
    QLineEdit *DesignationEdit;
    QLineEdit *NameEdit;
    QGroupBox *ParamsGroup;
    QLabel *DesignationLabel, *NameLabel, *UnitLabel, *OkpdLabel, *PurchaseLabel;
    TZelTreeList *TypeTree;

    TZelOrvaDoc DocData;
    TZelOrvaObj ObjData;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildParamsGroup();
    void layOutControls();
    void connectControls();
    void hookTypeTree();
    void FillTypeTree();
    void LoadValues();
    void Close(int result);
    TZelHeaderColumnItem *TypeColumn() const;
    const TZelOrvaTypeItem *MarkedType() const;

    bool Loaded = false;
    bool Locked = false;
    int Mode = 0;
    TZelItemKind Kind = TZelItemKind::None;
    qint64 Key = 0;
    QString OriginalDesignation;
    // What the lists showed when the card was opened.
    int m_shownUnit = -1, m_shownPurchase = -1, m_shownOkpd = -1;
    QString m_shownOkpdText;
    // What the lock was taken on, so that a failed open releases it too.
    TZelItemKind m_lockKind = TZelItemKind::None;
    qint64 m_lockKey = 0;
};
