/*
 * Lets plug-ins fill and read a tree list through interface calls that take variants and return a
 * result code. The view's calls pass through With, Get or Column, which run a body on the living
 * tree inside ZelGuardedCall; the tree's own methods do the work. A node carries a record, made
 * and freed by the tree's callbacks, whose cells are matched to columns by tag, and drawing reads
 * the same records. Columns are handed out as small views that hold a tag and look the column up
 * again at each use.
 */
#include "plugins/ZelInterfacedTrees.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <optional>

namespace {

// What plug-ins hold: it reaches the tree only while the tree lives, then does nothing.
class TZelInterfacedTreeView : public TZelInterfacedObject<IZelInterfacedTree>
{
public:
    explicit TZelInterfacedTreeView(TZelInterfacedTree *tree) : m_tree(tree) {}

    // Runs the body on the living tree; without one, getters keep the default they were given.
    template <typename Body>
    TZelResult With(Body &&body) noexcept
    {
        // The methods are noexcept, so an exception that left one would end the program; the body,
        // with its argument conversions, therefore runs inside the guarded call. A tree that is
        // gone is no error: the body is skipped and the call ends normally.
        return ZelGuardedCall([&] {
            if (TZelInterfacedTree *tree = m_tree.data())
                body(*tree);
        });
    }
    template <typename Body>
    TZelResult Get(TZelVariant *result, TZelVariant fallback, Body &&body) noexcept
    {
        // The default is stored before the body runs, so a body that raises leaves the caller with
        // the default and not with an unset value.
        return ZelGuardedCall([&] {
            *ZelCheckedOut(result) = fallback;
            if (TZelInterfacedTree *tree = m_tree.data())
                *result = body(*tree);
        });
    }
    template <typename Body>
    TZelResult Column(IZelInterfacedTreeColumn **result, Body &&body) noexcept
    {
        return ZelGuardedCall([&] {
            // Null goes out first and stays there when the tree is gone, the column is not found
            // or the body raises.
            ZelPutInterface<IZelInterfacedTreeColumn>(result, nullptr);
            TZelInterfacedTree *tree = m_tree.data();
            if (!tree)
                return;
            // The body answers with a tag, not a column pointer, because the view made from it may
            // outlive the column. No value means not found; a plain int could not say so, as a tag
            // may be any number.
            std::optional<int> tag = body(*tree);
            if (tag)
                ZelPutInterface<IZelInterfacedTreeColumn>(result, new TZelInterfacedTreeColumn(tree, *tag));
        });
    }

    TZelResult ZEL_STDCALL AddColumn(const TZelVariant *tag, IZelInterfacedTreeColumn **result) noexcept override
    {
        // Asking again for a tag in use adds nothing: the tree returns the column it has, and the
        // caller gets another view of it.
        return Column(result, [&](TZelInterfacedTree &t) -> std::optional<int> {
            const int value = ZelArgInt(tag);
            t.AddColumn(value);
            return value;
        });
    }
    TZelResult ZEL_STDCALL AddImage(const TZelVariant *fileName, TZelVariant *result) noexcept override
    {
        // A missing file or one that is not named as a bitmap gives -1 as a normal result; a
        // broken bitmap raises, and -1 is what the caller then finds in the result.
        return Get(result, ZelVariantInt32(-1),
                   [&](TZelInterfacedTree &t) { return ZelVariantInt32(t.AddImage(ZelArgText(fileName))); });
    }
    TZelResult ZEL_STDCALL AddNode(TZelVariant *result) noexcept override
    {
        return Get(result, ZelVariantInt32(-1), [&](TZelInterfacedTree &t) { return ZelVariantInt32(t.AddNode()); });
    }
    TZelResult ZEL_STDCALL AddChildNode(const TZelVariant *parentIndex, TZelVariant *result) noexcept override
    {
        // The argument is converted inside the body, so with the tree gone it is not read at all
        // and a bad one causes no error.
        return Get(result, ZelVariantInt32(-1), [&](TZelInterfacedTree &t) {
            return ZelVariantInt32(t.AddChildNode(ZelArgInt(parentIndex)));
        });
    }
    TZelResult ZEL_STDCALL GetNodeCount(TZelVariant *result) noexcept override
    {
        // Counts fall back to 0, indexes to -1, because 0 is a valid index.
        return Get(result, ZelVariantInt32(0), [&](TZelInterfacedTree &t) { return ZelVariantInt32(t.GetNodeCount()); });
    }
    TZelResult ZEL_STDCALL GetColumnByIndex(const TZelVariant *index, IZelInterfacedTreeColumn **result) noexcept override
    {
        // The position serves to find the column once. The view keeps its tag, so it follows the
        // column and not the place when other columns are added or removed.
        return Column(result, [&](TZelInterfacedTree &t) -> std::optional<int> {
            if (auto *c = t.GetColumnByIndex(ZelArgInt(index)))
                return c->Tag();
            return std::nullopt;
        });
    }
    TZelResult ZEL_STDCALL GetColumnByName(const TZelVariant *name, IZelInterfacedTreeColumn **result) noexcept override
    {
        return Column(result, [&](TZelInterfacedTree &t) -> std::optional<int> {
            if (auto *c = t.GetColumnByName(ZelArgText(name)))
                return c->Tag();
            return std::nullopt;
        });
    }
    TZelResult ZEL_STDCALL GetColumnByTag(const TZelVariant *tag, IZelInterfacedTreeColumn **result) noexcept override
    {
        return Column(result, [&](TZelInterfacedTree &t) -> std::optional<int> {
            if (auto *c = t.GetColumnByTag(ZelArgInt(tag)))
                return c->Tag();
            return std::nullopt;
        });
    }
    TZelResult ZEL_STDCALL GetColumnCount(TZelVariant *result) noexcept override
    {
        return Get(result, ZelVariantInt32(0), [&](TZelInterfacedTree &t) { return ZelVariantInt32(t.GetColumnCount()); });
    }
    TZelResult ZEL_STDCALL GetDefNodeHeight(TZelVariant *result) noexcept override
    {
        return Get(result, ZelVariantInt32(0), [&](TZelInterfacedTree &t) { return ZelVariantInt32(t.DefNodeHeight()); });
    }
    TZelResult ZEL_STDCALL GetFocusedNode(TZelVariant *result) noexcept override
    {
        return Get(result, ZelVariantInt32(-1), [&](TZelInterfacedTree &t) { return ZelVariantInt32(t.GetFocusedNode()); });
    }
    TZelResult ZEL_STDCALL GetNodeImageIndex(const TZelVariant *nodeIndex, TZelVariant *result) noexcept override
    {
        return Get(result, ZelVariantInt32(-1), [&](TZelInterfacedTree &t) {
            return ZelVariantInt32(t.GetNodeImageIndex(ZelArgInt(nodeIndex)));
        });
    }
    TZelResult ZEL_STDCALL GetCellTextByTag(const TZelVariant *nodeIndex, const TZelVariant *tag,
                                            TZelVariant *result) noexcept override
    {
        // Empty text stands for an unknown node, for a cell that was not set and for one set to
        // empty; the caller cannot tell them apart.
        return Get(result, ZelVariantText(QString()), [&](TZelInterfacedTree &t) {
            return ZelVariantText(t.GetCellTextByTag(ZelArgInt(nodeIndex), ZelArgInt(tag)));
        });
    }
    TZelResult ZEL_STDCALL IsEditing(TZelVariant *result) noexcept override
    {
        // Given as the number 1 or 0, while a column's GetVisible gives a boolean variant.
        return Get(result, ZelVariantInt32(0), [&](TZelInterfacedTree &t) { return ZelVariantInt32(t.IsEditing() ? 1 : 0); });
    }
    TZelResult ZEL_STDCALL GetCellTextByName(const TZelVariant *nodeIndex, const TZelVariant *columnName,
                                             TZelVariant *result) noexcept override
    {
        return Get(result, ZelVariantText(QString()), [&](TZelInterfacedTree &t) {
            return ZelVariantText(t.GetCellTextByName(ZelArgInt(nodeIndex), ZelArgText(columnName)));
        });
    }
    TZelResult ZEL_STDCALL BeginUpdate() noexcept override
    {
        return With([](TZelInterfacedTree &t) { t.BeginUpdate(); });
    }
    TZelResult ZEL_STDCALL ClearNodes() noexcept override
    {
        return With([](TZelInterfacedTree &t) { t.ClearNodes(); });
    }
    TZelResult ZEL_STDCALL Clear() noexcept override
    {
        // The interface's Clear removes the columns too. It must go to ClearAll: the tree's own
        // Clear is the step that ClearNodes uses, and the columns would stay.
        return With([](TZelInterfacedTree &t) { t.ClearAll(); });
    }
    TZelResult ZEL_STDCALL CollapseAll() noexcept override
    {
        return With([](TZelInterfacedTree &t) { t.CollapseAll(); });
    }
    TZelResult ZEL_STDCALL EndEdit() noexcept override
    {
        return With([](TZelInterfacedTree &t) { t.EndEdit(); });
    }
    TZelResult ZEL_STDCALL CancelEdit() noexcept override
    {
        return With([](TZelInterfacedTree &t) { t.CancelEdit(); });
    }
    TZelResult ZEL_STDCALL EndUpdate() noexcept override
    {
        return With([](TZelInterfacedTree &t) { t.EndUpdate(); });
    }
    TZelResult ZEL_STDCALL ExpandAll() noexcept override
    {
        return With([](TZelInterfacedTree &t) { t.ExpandAll(); });
    }
    TZelResult ZEL_STDCALL ExpandToLevel(const TZelVariant *level) noexcept override
    {
        return With([&](TZelInterfacedTree &t) { t.ExpandToLevel(ZelArgInt(level)); });
    }
    TZelResult ZEL_STDCALL SetDefNodeHeight(const TZelVariant *height) noexcept override
    {
        return With([&](TZelInterfacedTree &t) { t.SetDefNodeHeight(ZelArgInt(height)); });
    }
    TZelResult ZEL_STDCALL SetNodeImageIndex(const TZelVariant *nodeIndex, const TZelVariant *imageIndex) noexcept override
    {
        return With([&](TZelInterfacedTree &t) { t.SetNodeImageIndex(ZelArgInt(nodeIndex), ZelArgInt(imageIndex)); });
    }
    TZelResult ZEL_STDCALL SetRootColumnTag(const TZelVariant *tag) noexcept override
    {
        // Also decides where node images appear: GetImageIndex gives one only in the column with
        // this tag.
        return With([&](TZelInterfacedTree &t) { t.SetRootColumnTag(ZelArgInt(tag)); });
    }
    TZelResult ZEL_STDCALL SetCellTextByTag(const TZelVariant *nodeIndex, const TZelVariant *tag,
                                            const TZelVariant *text) noexcept override
    {
        return With([&](TZelInterfacedTree &t) {
            t.SetCellTextByTag(ZelArgInt(nodeIndex), ZelArgInt(tag), ZelArgText(text));
        });
    }
    TZelResult ZEL_STDCALL SetCellTextByName(const TZelVariant *nodeIndex, const TZelVariant *columnName,
                                             const TZelVariant *text) noexcept override
    {
        return With([&](TZelInterfacedTree &t) {
            t.SetCellTextByName(ZelArgInt(nodeIndex), ZelArgText(columnName), ZelArgText(text));
        });
    }

    TZelInterfacedTree *Tree() const { return m_tree.data(); }

private:
    // Does not own the tree and turns null by itself when the tree is destroyed, so a plug-in may
    // keep the view longer than the tree lives.
    QPointer<TZelInterfacedTree> m_tree;
};

} // namespace

TZelInterfacedTree::TZelInterfacedTree(QWidget *parent)
    : TZelTreeList(parent), m_view(new TZelInterfacedTreeView(this))
{
    // The base gets a pointer to a member of this class, which is why the destructor takes it
    // back.
    SetImages(&m_imageList);
    Header().SetOptions(Header().Options() | hoMultiline | hoVariableHeight | hoFullWidth);
    // Set before a node can exist: without this callback a new node would have no record, and
    // texts and images set for it would be dropped.
    OnInitNodeData = [this](Tree *, Node *node) { InitNodeData(node); };
    OnFreeNodeData = [](Tree *, Node *node) { FreeNodeData(node); };
    OnGetText = [this](Tree *, Node *node, Column *column, QString &text) { GetText(node, column, text); };
    OnGetImageIndex = [this](Tree *, Node *node, Column *column, int &index) { GetImageIndex(node, column, index); };
}

TZelInterfacedTree::~TZelInterfacedTree()
{
    // The node records go while this class still stands; the base then finds no nodes.
    BeginUpdate();
    // An open edit is dropped before the nodes go, the same order as in ClearAll.
    CancelEdit();
    Clear();
    // Members of this class are destroyed before the base destructor runs, so the base must not
    // keep the address of m_imageList.
    SetImages(nullptr);
}

IZelInterfacedTree *TZelInterfacedTree::TreeInterface() const
{
    // A plain pointer with no reference taken here; the tree keeps its own hold in m_view.
    return m_view.get();
}

TZelNodeData *TZelInterfacedTree::NodeData(const TZelBaseNode *node)
{
    // Null in gives null out, so callers pass the result of GetNode straight in and test once, for
    // the record.
    return node ? static_cast<TZelNodeData *>(node->Data) : nullptr;
}

void TZelInterfacedTree::InitNodeData(TZelBaseNode *node)
{
    node->Data = new TZelNodeData;
}

void TZelInterfacedTree::FreeNodeData(TZelBaseNode *node)
{
    delete static_cast<TZelNodeData *>(node->Data);
    // After this NodeData returns null for the node instead of a freed record.
    node->Data = nullptr;
}

void TZelInterfacedTree::GetText(TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) const
{
    // Cleared first, so a column for which the node has no cell is drawn empty. The search stops
    // at the first match, which is enough because SetCellTextByTag keeps one cell per tag.
    text.clear();
    const TZelNodeData *data = NodeData(node);
    if (!data || !column)
        return;
    for (const TZelNodeCell &cell : data->Cells) {
        if (cell.Tag == column->Tag()) {
            text = cell.Text;
            return;
        }
    }
}

void TZelInterfacedTree::GetImageIndex(TZelBaseNode *node, TZelHeaderColumnItem *column, int &index) const
{
    // -1 means no image and stands for the columns that do not draw the tree lines.
    index = -1;
    const TZelNodeData *data = NodeData(node);
    // Images only in the column that draws the tree lines.
    if (data && column && column->Tag() == RootColumnTag())
        index = data->ImageIndex;
}

TZelHeaderColumnItem *TZelInterfacedTree::AddColumn(int tag)
{
    // Keeps tags unique among the columns added here: a second AddColumn(7) returns the first
    // one's column. Cells are found by tag alone, so two columns with one tag would show the same
    // text.
    if (TZelHeaderColumnItem *column = GetColumns().FindByTag(tag))
        return column;
    TZelHeaderColumnItem *column = GetColumns().Add();
    column->SetTag(tag);
    return column;
}

int TZelInterfacedTree::AddImage(const QString &fileName)
{
    const QFileInfo info(fileName);
    // The case of the extension does not matter, and just the last one counts: "a.b.BMP" passes,
    // "a.bmp.txt" does not.
    if (!info.isFile() || info.suffix().toLower() != QLatin1String("bmp"))
        return -1;
    QImage picture;
    if (!picture.load(fileName, "BMP"))
        throw TZelException(QStringLiteral("Bitmap image is not valid"));
    // The picture keeps its scale: a larger one is cut, a smaller one padded.
    if (picture.size() != m_imageSize) {
        QImage sized(m_imageSize, QImage::Format_ARGB32);
        // The padding takes the colour of the top left pixel, the one made transparent below, so
        // it vanishes. If m_imageSize is 16x16, a 12x12 picture gets 4 clear columns on the right
        // and 4 clear rows below; a 20x20 one loses its last 4 columns and rows.
        sized.fill(picture.pixelColor(0, 0));
        QPainter painter(&sized);
        painter.drawImage(0, 0, picture);
        // Copying an image while a painter is active on it would force a deep copy on the next
        // line.
        painter.end();
        picture = sized;
    }
    // The top left pixel names the colour to remove. Each pixel of that colour goes, inside the
    // picture as well as at its border.
    const QRgb transparent = picture.pixel(0, 0);
    // This format has an alpha channel and one 32-bit QRgb per pixel, which the cast of the scan
    // line below relies on. The comparison masks the alpha byte off, so colours are equal whatever
    // their opacity; 0 is fully transparent.
    QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == (transparent & 0x00FFFFFF))
                line[x] = 0;
    }
    m_imageList.append(QPixmap::fromImage(masked));
    Changed();
    // The new image is the last in the list: the first one added gets 0, the next 1. ClearNodes
    // and ClearAll have no step that empties the list.
    return int(m_imageList.size()) - 1;
}

int TZelInterfacedTree::AddNode()
{
    // The qualified name is needed: the method here has the same name and returns an index, while
    // the base's returns the node.
    return TZelTreeList::AddNode()->GetIndex();
}

int TZelInterfacedTree::AddChildNode(int parentIndex)
{
    // An index without a node gives -1 and adds nothing; the new node does not become a top-level
    // one instead.
    TZelBaseNode *parent = GetNode(parentIndex);
    if (!parent)
        return -1;
    TZelBaseNode *child = TZelTreeList::AddChildNode(parent);
    return child ? child->GetIndex() : -1;
}

TZelHeaderColumnItem *TZelInterfacedTree::GetColumnByIndex(int index) const
{
    return GetColumns().GetItem(index);
}

TZelHeaderColumnItem *TZelInterfacedTree::GetColumnByName(const QString &name) const
{
    return GetColumns().FindByName(name);
}

TZelHeaderColumnItem *TZelInterfacedTree::GetColumnByTag(int tag) const
{
    return GetColumns().FindByTag(tag);
}

int TZelInterfacedTree::GetColumnCount() const
{
    return GetColumns().Count();
}

int TZelInterfacedTree::GetFocusedNode() const
{
    return FocusedNode() ? FocusedNode()->GetIndex() : -1;
}

int TZelInterfacedTree::GetNodeImageIndex(int nodeIndex) const
{
    const TZelNodeData *data = NodeData(GetNode(nodeIndex));
    return data ? data->ImageIndex : -1;
}

QString TZelInterfacedTree::GetCellTextByTag(int nodeIndex, int tag) const
{
    const TZelNodeData *data = NodeData(GetNode(nodeIndex));
    if (!data)
        return QString();
    for (const TZelNodeCell &cell : data->Cells)
        if (cell.Tag == tag)
            return cell.Text;
    return QString();
}

QString TZelInterfacedTree::GetCellTextByName(int nodeIndex, const QString &columnName) const
{
    // The name is turned into a tag at each call and cells are stored by tag, so a renamed column
    // keeps its texts and is found under the new name.
    const TZelHeaderColumnItem *column = GetColumns().FindByName(columnName);
    return column ? GetCellTextByTag(nodeIndex, column->Tag()) : QString();
}

void TZelInterfacedTree::ClearNodes()
{
    // Lasts until the method returns, also when a step raises, so the removal falls within one
    // update.
    TZelUpdateScope update(*this);
    Clear();
}

void TZelInterfacedTree::ClearAll()
{
    TZelUpdateScope update(*this);
    // The edit ends first, while its node and column still exist; the columns go last, after the
    // nodes whose cells refer to their tags.
    CancelEdit();
    Clear();
    GetColumns().Clear();
}

void TZelInterfacedTree::SetNodeImageIndex(int nodeIndex, int imageIndex)
{
    TZelNodeData *data = NodeData(GetNode(nodeIndex));
    if (!data)
        return;
    // Stored without a check against the image list, so a node may be given its index before the
    // image is added.
    data->ImageIndex = imageIndex;
    viewport()->update();
}

void TZelInterfacedTree::SetCellTextByTag(int nodeIndex, int tag, const QString &text)
{
    TZelNodeData *data = NodeData(GetNode(nodeIndex));
    if (!data)
        return;
    // Replaces the cell with this tag or appends one, so a node holds one cell per tag: "a" and
    // then "b" for tag 3 leaves just "b". The tag need not belong to a column yet; the text is
    // kept and shows once a column with that tag exists.
    for (TZelNodeCell &cell : data->Cells) {
        if (cell.Tag == tag) {
            cell.Text = text;
            return;
        }
    }
    data->Cells.push_back({tag, text});
}

void TZelInterfacedTree::SetCellTextByName(int nodeIndex, const QString &columnName, const QString &text)
{
    // A name that no column has drops the text without an error. By tag it would be stored, since
    // there no column is needed.
    if (const TZelHeaderColumnItem *column = GetColumns().FindByName(columnName))
        SetCellTextByTag(nodeIndex, column->Tag(), text);
}

// ---------------------------------------------------------------------------------------------
// Column views

TZelInterfacedTreeColumn::TZelInterfacedTreeColumn(TZelInterfacedTree *tree, int tag)
    : m_tag(tag), m_tree(tree), m_treeView(tree ? tree->TreeInterface() : nullptr)
{
}

TZelInterfacedTreeColumn::~TZelInterfacedTreeColumn()
{
    m_tag = -1;
}

TZelHeaderColumnItem *TZelInterfacedTreeColumn::Column() const
{
    TZelInterfacedTree *tree = m_tree.data();
    // Looked up at each call, so a removed column leaves no stale pointer behind. After ClearAll a
    // view with tag 2 finds nothing; if a column with tag 2 is added later, the same view works on
    // that one. A tag below 0 counts as no column.
    return tree && m_tag >= 0 ? tree->GetColumns().FindByTag(m_tag) : nullptr;
}

namespace {

template <typename Body>
TZelResult ColumnGet(const TZelInterfacedTreeColumn &view, TZelVariant *result, TZelVariant fallback, Body &&body) noexcept
{
    // Same order as in the tree view: the default goes out first and stays when the tree or the
    // column is gone or the body raises.
    return ZelGuardedCall([&] {
        *ZelCheckedOut(result) = fallback;
        if (TZelHeaderColumnItem *column = view.Column())
            *result = body(*column);
    });
}

template <typename Body>
TZelResult ColumnSet(const TZelInterfacedTreeColumn &view, Body &&body) noexcept
{
    // With the column gone the setter does nothing and reports no error; its argument is not
    // converted then.
    return ZelGuardedCall([&] {
        if (TZelHeaderColumnItem *column = view.Column())
            body(*column);
    });
}

template <typename E>
E Ordinal(const TZelVariant *value)
{
    // Guards the cast for alignments and layouts, whose accepted values are 0, 1 and 2. For -1 or
    // 3 it raises before the column's setter is called, so the column keeps its old value.
    const int n = ZelArgInt(value);
    if (n < 0 || n > 2)
        throw TZelException(QStringLiteral("Range check error"));
    return static_cast<E>(n);
}

} // namespace

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetAlignment(TZelVariant *result) noexcept
{
    return ColumnGet(*this, result, ZelVariantInt32(0), [](auto &c) { return ZelVariantInt32(int(c.Alignment())); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetCaption(TZelVariant *result) noexcept
{
    // Lines are joined with a bare line feed whatever SetCaption was given: "A\r\nB" reads back as
    // "A\nB".
    return ColumnGet(*this, result, ZelVariantText(QString()),
                     [](auto &c) { return ZelVariantText(c.Lines().join(QLatin1Char('\n'))); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetLayout(TZelVariant *result) noexcept
{
    return ColumnGet(*this, result, ZelVariantInt32(0), [](auto &c) { return ZelVariantInt32(int(c.Layout())); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetName(TZelVariant *result) noexcept
{
    return ColumnGet(*this, result, ZelVariantText(QString()), [](auto &c) { return ZelVariantText(c.Name()); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetTag(TZelVariant *result) noexcept
{
    // With the column gone the caller still learns the tag that the view was made for.
    return ColumnGet(*this, result, ZelVariantInt32(m_tag), [](auto &c) { return ZelVariantInt32(c.Tag()); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetTextAlignment(TZelVariant *result) noexcept
{
    return ColumnGet(*this, result, ZelVariantInt32(0), [](auto &c) { return ZelVariantInt32(int(c.TextAlignment())); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetTextLayout(TZelVariant *result) noexcept
{
    // Falls back to 1, unlike GetLayout with 0, though both are read as numbers of a layout.
    return ColumnGet(*this, result, ZelVariantInt32(1), [](auto &c) { return ZelVariantInt32(int(c.TextLayout())); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetVisible(TZelVariant *result) noexcept
{
    return ColumnGet(*this, result, ZelVariantBool(false), [](auto &c) { return ZelVariantBool(c.Visible()); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::GetWidth(TZelVariant *result) noexcept
{
    return ColumnGet(*this, result, ZelVariantInt32(0), [](auto &c) { return ZelVariantInt32(c.Width()); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetAlignment(const TZelVariant *value) noexcept
{
    return ColumnSet(*this, [&](auto &c) { c.SetAlignment(Ordinal<TZelAlignment>(value)); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetCaption(const TZelVariant *value) noexcept
{
    return ColumnSet(*this, [&](auto &c) {
        QString text = ZelArgText(value);
        // The pair must be replaced first. The other way round "A\r\nB" would become "A\n\nB",
        // three lines instead of two.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Splitting an empty text would give one empty line, so an empty caption is set as no
        // lines.
        c.SetLines(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
    });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetLayout(const TZelVariant *value) noexcept
{
    return ColumnSet(*this, [&](auto &c) { c.SetLayout(Ordinal<TZelLayout>(value)); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetName(const TZelVariant *value) noexcept
{
    // Later look-ups by name use the new one; the cells do not change, as they hold tags.
    return ColumnSet(*this, [&](auto &c) { c.SetName(ZelArgText(value)); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetTag(const TZelVariant *value) noexcept
{
    return ColumnSet(*this, [&](auto &c) { c.SetTag(ZelArgInt(value)); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetTextAlignment(const TZelVariant *value) noexcept
{
    return ColumnSet(*this, [&](auto &c) { c.SetTextAlignment(Ordinal<TZelAlignment>(value)); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetTextLayout(const TZelVariant *value) noexcept
{
    return ColumnSet(*this, [&](auto &c) { c.SetTextLayout(Ordinal<TZelLayout>(value)); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetVisible(const TZelVariant *value) noexcept
{
    return ColumnSet(*this, [&](auto &c) { c.SetVisible(ZelArgBool(value)); });
}

TZelResult ZEL_STDCALL TZelInterfacedTreeColumn::SetWidth(const TZelVariant *value) noexcept
{
    // Passed on with no range check here, unlike the alignments and layouts that go through
    // Ordinal.
    return ColumnSet(*this, [&](auto &c) { c.SetWidth(ZelArgInt(value)); });
}
