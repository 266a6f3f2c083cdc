/* A tree-list the plug-in fills and reads through variants: nodes by their flat index (display
 * order of all nodes, parents before children; an index can change when nodes are added
 * before it), columns by tag, name or position. An index without a node makes a getter give
 * its default and a setter do nothing. Once the tree is gone (its window was freed), every call
 * does nothing and getters give their defaults.
 */
#ifndef ZEL_ORVA_TREE_H
#define ZEL_ORVA_TREE_H

#include "ZelOrvaBase.h"

/* Ordinals of the column alignments and layouts. */
enum { ZEL_ALIGN_LEFT = 0, ZEL_ALIGN_RIGHT = 1, ZEL_ALIGN_CENTER = 2 };
enum { ZEL_LAYOUT_TOP = 0, ZEL_LAYOUT_CENTER = 1, ZEL_LAYOUT_BOTTOM = 2 };

#ifdef __cplusplus

struct IZelInterfacedTreeColumn;

struct IZelInterfacedTree : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{C995D7B9-ACBA-4EFF-B239-B08C7C67AC59}");
    /* The first column with the tag, a new last column with it when there is none. */
    virtual TZelResult ZEL_STDCALL AddColumn(const TZelVariant *tag, IZelInterfacedTreeColumn **result) noexcept = 0;
    /* Integer: index of the image added from a ".bmp" file, -1 when nothing was added. The
       picture takes the image size unscaled, its top-left pixel's colour is transparent. */
    virtual TZelResult ZEL_STDCALL AddImage(const TZelVariant *fileName, TZelVariant *result) noexcept = 0;
    /* Integer: flat index of a new last root. */
    virtual TZelResult ZEL_STDCALL AddNode(TZelVariant *result) noexcept = 0;
    /* Integer: flat index of a new last child, -1 when there is no such parent. */
    virtual TZelResult ZEL_STDCALL AddChildNode(const TZelVariant *parentIndex, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetNodeCount(TZelVariant *result) noexcept = 0;
    /* Null when there is no column at that position. */
    virtual TZelResult ZEL_STDCALL GetColumnByIndex(const TZelVariant *index, IZelInterfacedTreeColumn **result) noexcept = 0;
    /* Trimmed, letter case ignored; null when none. */
    virtual TZelResult ZEL_STDCALL GetColumnByName(const TZelVariant *name, IZelInterfacedTreeColumn **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetColumnByTag(const TZelVariant *tag, IZelInterfacedTreeColumn **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetColumnCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetDefNodeHeight(TZelVariant *result) noexcept = 0;
    /* Integer: -1 when no node is focused. */
    virtual TZelResult ZEL_STDCALL GetFocusedNode(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetNodeImageIndex(const TZelVariant *nodeIndex, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetCellTextByTag(const TZelVariant *nodeIndex, const TZelVariant *tag,
                                                    TZelVariant *result) noexcept = 0;
    /* Integer 1 while a cell editor is open, else 0. */
    virtual TZelResult ZEL_STDCALL IsEditing(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetCellTextByName(const TZelVariant *nodeIndex, const TZelVariant *columnName,
                                                     TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL BeginUpdate() noexcept = 0;
    virtual TZelResult ZEL_STDCALL ClearNodes() noexcept = 0;
    /* Cancels an open editor, frees every node and removes every column. */
    virtual TZelResult ZEL_STDCALL Clear() noexcept = 0;
    virtual TZelResult ZEL_STDCALL CollapseAll() noexcept = 0;
    virtual TZelResult ZEL_STDCALL EndEdit() noexcept = 0;
    virtual TZelResult ZEL_STDCALL CancelEdit() noexcept = 0;
    virtual TZelResult ZEL_STDCALL EndUpdate() noexcept = 0;
    virtual TZelResult ZEL_STDCALL ExpandAll() noexcept = 0;
    /* Expands exactly the nodes whose level is below the given one. */
    virtual TZelResult ZEL_STDCALL ExpandToLevel(const TZelVariant *level) noexcept = 0;
    /* Values below 25 are ignored. */
    virtual TZelResult ZEL_STDCALL SetDefNodeHeight(const TZelVariant *height) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetNodeImageIndex(const TZelVariant *nodeIndex, const TZelVariant *imageIndex) noexcept = 0;
    /* The column with this tag draws the tree lines and the node images. */
    virtual TZelResult ZEL_STDCALL SetRootColumnTag(const TZelVariant *tag) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetCellTextByTag(const TZelVariant *nodeIndex, const TZelVariant *tag,
                                                    const TZelVariant *text) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetCellTextByName(const TZelVariant *nodeIndex, const TZelVariant *columnName,
                                                     const TZelVariant *text) noexcept = 0;
};

/* One column, looked up again at every call as the first column bearing the tag the view was
   made for; without such a column getters give their defaults and setters do nothing. */
struct IZelInterfacedTreeColumn : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{12D092A8-F881-4D01-B58D-B13BDA68CC68}");
    virtual TZelResult ZEL_STDCALL GetAlignment(TZelVariant *result) noexcept = 0;   /* 0 */
    virtual TZelResult ZEL_STDCALL GetCaption(TZelVariant *result) noexcept = 0;     /* empty */
    virtual TZelResult ZEL_STDCALL GetLayout(TZelVariant *result) noexcept = 0;      /* 0 */
    virtual TZelResult ZEL_STDCALL GetName(TZelVariant *result) noexcept = 0;        /* empty */
    virtual TZelResult ZEL_STDCALL GetTag(TZelVariant *result) noexcept = 0;         /* the view's tag */
    virtual TZelResult ZEL_STDCALL GetTextAlignment(TZelVariant *result) noexcept = 0; /* 0 */
    virtual TZelResult ZEL_STDCALL GetTextLayout(TZelVariant *result) noexcept = 0;  /* 1 */
    virtual TZelResult ZEL_STDCALL GetVisible(TZelVariant *result) noexcept = 0;     /* False */
    virtual TZelResult ZEL_STDCALL GetWidth(TZelVariant *result) noexcept = 0;       /* 0 */
    virtual TZelResult ZEL_STDCALL SetAlignment(const TZelVariant *value) noexcept = 0;
    /* Line breaks make caption lines. */
    virtual TZelResult ZEL_STDCALL SetCaption(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetLayout(const TZelVariant *value) noexcept = 0;
    /* Trimmed; a name another column has fails the call. */
    virtual TZelResult ZEL_STDCALL SetName(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTag(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTextAlignment(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTextLayout(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetVisible(const TZelVariant *value) noexcept = 0;
    /* Values of 4 or less are ignored. */
    virtual TZelResult ZEL_STDCALL SetWidth(const TZelVariant *value) noexcept = 0;
};

#endif /* __cplusplus */

#endif /* ZEL_ORVA_TREE_H */
