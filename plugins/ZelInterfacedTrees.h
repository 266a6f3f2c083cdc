#pragma once
// A tree-list whose nodes carry their own cell texts and image, so that a plug-in fills and
// reads it through its interface alone: nodes by flat index, columns by tag, name or position.
#include "foundation/ZelTrees.h"
#include "plugins/ZelOrvaAbi.h"

#include <QPointer>
#include <vector>

struct TZelNodeCell
{
    int32_t Tag = -1; // the tag of the column it belongs to
    QString Text;
};

// Attached to every node of the tree.
struct TZelNodeData
{
    int32_t ImageIndex = -1; // -1: no image
    std::vector<TZelNodeCell> Cells; // at most one per tag
};

class TZelInterfacedTree : public TZelTreeList
{
    Q_OBJECT
public:
    explicit TZelInterfacedTree(QWidget *parent = nullptr);
    ~TZelInterfacedTree() override;

    // The view handed to plug-ins (no reference added); it outlives the tree harmlessly.
    IZelInterfacedTree *TreeInterface() const;
    const TZelImageList &ImageList() const { return m_imageList; }

    // The operations of the interface, in its order.
    // The first column with the tag; a new last column given the tag when there is none.
    TZelHeaderColumnItem *AddColumn(int tag);
    // Index of the image added from a ".bmp" file (any letter case), -1 when nothing was added.
    int AddImage(const QString &fileName);
    int AddNode();
    // -1 when there is no node at parentIndex.
    int AddChildNode(int parentIndex);
    int GetNodeCount() const { return GetCount(); }
    TZelHeaderColumnItem *GetColumnByIndex(int index) const;
    TZelHeaderColumnItem *GetColumnByName(const QString &name) const;
    TZelHeaderColumnItem *GetColumnByTag(int tag) const;
    int GetColumnCount() const;
    int GetFocusedNode() const;
    int GetNodeImageIndex(int nodeIndex) const;
    QString GetCellTextByTag(int nodeIndex, int tag) const;
    QString GetCellTextByName(int nodeIndex, const QString &columnName) const;
    void ClearNodes();
    // Cancels an open editor, frees every node and removes every column.
    void ClearAll();
    void SetNodeImageIndex(int nodeIndex, int imageIndex);
    // Not repainted here: an update bracket or any later repaint shows the text.
    void SetCellTextByTag(int nodeIndex, int tag, const QString &text);
    void SetCellTextByName(int nodeIndex, const QString &columnName, const QString &text);

    static TZelNodeData *NodeData(const TZelBaseNode *node);

private:
    void InitNodeData(TZelBaseNode *node);
    static void FreeNodeData(TZelBaseNode *node);
    void GetText(TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) const;
    void GetImageIndex(TZelBaseNode *node, TZelHeaderColumnItem *column, int &index) const;

    TZelImageList m_imageList;
    QSize m_imageSize{16, 16};
    TZelInterfacePtr<IZelInterfacedTree> m_view;
};

// The view of one column, made for a tag; it finds its column again at every call.
class TZelInterfacedTreeColumn : public TZelInterfacedObject<IZelInterfacedTreeColumn>
{
public:
    TZelInterfacedTreeColumn(TZelInterfacedTree *tree, int tag);
    ~TZelInterfacedTreeColumn() override;

    // The first column bearing the tag, or null (also once the tree is gone).
    TZelHeaderColumnItem *Column() const;
    int32_t Tag() const { return m_tag; }

    TZelResult ZEL_STDCALL GetAlignment(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetCaption(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetLayout(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetName(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetTag(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetTextAlignment(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetTextLayout(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetVisible(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetWidth(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL SetAlignment(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetCaption(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetLayout(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetName(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetTag(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetTextAlignment(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetTextLayout(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetVisible(const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetWidth(const TZelVariant *value) noexcept override;

private:
    int32_t m_tag;
    QPointer<TZelInterfacedTree> m_tree;
    TZelInterfacePtr<IZelInterfacedTree> m_treeView;
};
