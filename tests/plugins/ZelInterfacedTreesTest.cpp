/*
 * Calls a tree and its columns through their plug-in interfaces, then reads the C++ tree behind
 * them to confirm what really changed. The fixture builds variant arguments and keeps them until
 * the test ends, while its helpers turn variant answers into Qt values. Columns are reached by
 * tag, name or position, nodes by a flat index in display order, and a miss is answered with a
 * default, not an error. The last two tests load a sample plug-in and click its commands.
 */
#include "plugins/ZelInterfacedTrees.h"

#include "ZelPluginFixture.h"
#include "plugins/ZelOrva_.h"

#include <QImage>
#include <QTemporaryDir>

#include <deque>

namespace {

// The tree through its interface only, as a plug-in holds it.
class InterfacedTree : public ::testing::Test
{
protected:
    // The test body has finished by now, so no call can still be using a pointer that Int() or
    // Str() gave out.
    ~InterfacedTree() override
    {
        for (TZelVariant &v : values)
            ZelVariantClear(v);
    }
    const TZelVariant *Int(int n) { return &values.emplace_back(ZelVariantInt32(n)); }
    const TZelVariant *Str(const QString &s) { return &values.emplace_back(ZelVariantText(s)); }
    // Runs one getter through its member pointer. The QVariant has to be made before the clear,
    // which frees whatever text the variant holds.
    QVariant Out(TZelResult (IZelInterfacedTree::*method)(TZelVariant *) noexcept)
    {
        TZelVariant v{};
        EXPECT_EQ((intf->*method)(&v), ZEL_S_OK);
        QVariant q = ZelVariantToQVariant(v);
        ZelVariantClear(v);
        return q;
    }
    int NodeCount() { return Out(&IZelInterfacedTree::GetNodeCount).toInt(); }
    int AddNode() { return Out(&IZelInterfacedTree::AddNode).toInt(); }
    int AddChild(int parent)
    {
        TZelVariant v{};
        EXPECT_EQ(intf->AddChildNode(Int(parent), &v), ZEL_S_OK);
        return ZelVariantToQVariant(v).toInt();
    }
    // AddColumn hands out a reference along with the pointer. Adopt takes that one over, so the
    // view is released when the returned pointer goes. Asking for a non-negative tag that exists
    // already gives a view of the same column.
    TZelInterfacePtr<IZelInterfacedTreeColumn> Column(int tag)
    {
        IZelInterfacedTreeColumn *c = nullptr;
        EXPECT_EQ(intf->AddColumn(Int(tag), &c), ZEL_S_OK);
        return TZelInterfacePtr<IZelInterfacedTreeColumn>::Adopt(c);
    }
    // A node that does not exist or a cell not yet written also answers ZEL_S_OK, with an empty
    // text, so the check in here holds for those cases too.
    QString CellByTag(int node, int tag)
    {
        TZelVariant v{};
        EXPECT_EQ(intf->GetCellTextByTag(Int(node), Int(tag), &v), ZEL_S_OK);
        const QString s = ZelVariantToQVariant(v).toString();
        ZelVariantClear(v);
        return s;
    }
    static QVariant Get(IZelInterfacedTreeColumn *c, TZelResult (IZelInterfacedTreeColumn::*method)(TZelVariant *) noexcept)
    {
        TZelVariant v{};
        EXPECT_EQ((c->*method)(&v), ZEL_S_OK);
        QVariant q = ZelVariantToQVariant(v);
        ZelVariantClear(v);
        return q;
    }

    // Declared first, so that it is set up before the tree is built and goes after the tree is
    // freed.
    TZelFakeUiScope ui;
    std::unique_ptr<TZelInterfacedTree> tree = std::make_unique<TZelInterfacedTree>();
    // Reads tree, so it must be declared below it. This is a raw pointer: a test that frees the
    // tree early has to wrap it beforehand to go on calling the interface.
    IZelInterfacedTree *intf = tree->TreeInterface();
    // A deque, because emplace_back leaves references to its existing elements valid.
    // SetCellTextByTag(Int(1), Int(1), Str(...)) needs three such pointers alive at once, which a
    // growing vector could not promise.
    std::deque<TZelVariant> values;
};

// The fill comes first, as it would paint over the corner. The corner gets a colour of its own to
// show whether the image list makes it transparent. The format is passed explicitly, so the
// spelling of the extension plays no part in the writing.
QString WriteBmp(const QTemporaryDir &dir, const QString &name, QSize size, QColor corner, QColor body)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(body);
    image.setPixelColor(0, 0, corner);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

} // namespace

TEST_F(InterfacedTree, ColumnsByTagNameAndPosition)
{
    auto a = Column(3);
    // Tag 3 is taken, so this call adds nothing and the count stays at 1.
    auto again = Column(3);
    EXPECT_EQ(tree->GetColumnCount(), 1);
    auto b = Column(7);
    ASSERT_EQ(b->SetName(Str(QStringLiteral("  Name "))), ZEL_S_OK);
    EXPECT_EQ(Get(b.get(), &IZelInterfacedTreeColumn::GetName).toString(), QStringLiteral("Name"));
    // A duplicate name fails through the interface and changes nothing.
    const QString before = Get(a.get(), &IZelInterfacedTreeColumn::GetName).toString();
    // Names are compared without regard to case, so "NAME" collides with the "Name" that column 7
    // already has.
    EXPECT_EQ(a->SetName(Str(QStringLiteral("NAME"))), ZEL_E_FAIL);
    EXPECT_EQ(Get(a.get(), &IZelInterfacedTreeColumn::GetName).toString(), before);
    // Rules out that column 3 was called "Name" from the start, which would make the unchanged
    // name above prove nothing.
    EXPECT_NE(before, QStringLiteral("Name"));

    IZelInterfacedTreeColumn *found = nullptr;
    // The lookup trims and ignores case as well: " name" finds the column stored as "Name".
    ASSERT_EQ(intf->GetColumnByName(Str(QStringLiteral(" name")), &found), ZEL_S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Get(found, &IZelInterfacedTreeColumn::GetTag).toInt(), 7);
    found->Release();
    ASSERT_EQ(intf->GetColumnByIndex(Int(0), &found), ZEL_S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Get(found, &IZelInterfacedTreeColumn::GetTag).toInt(), 3);
    found->Release();
    // The unary plus turns both lambdas into the same function pointer type, without which the
    // braced list could not deduce its element type.
    for (auto call : {+[](IZelInterfacedTree *t, const TZelVariant *v, IZelInterfacedTreeColumn **c) { return t->GetColumnByIndex(v, c); },
                      +[](IZelInterfacedTree *t, const TZelVariant *v, IZelInterfacedTreeColumn **c) { return t->GetColumnByTag(v, c); }}) {
        // Starts from a bogus non-null pointer, so the null check below proves that the call wrote
        // its out argument although it found nothing.
        found = reinterpret_cast<IZelInterfacedTreeColumn *>(1);
        ASSERT_EQ(call(intf, Int(2), &found), ZEL_S_OK); // position 2 = the count; tag 2 = none
        EXPECT_EQ(found, nullptr);
    }

    // A negative tag adds a column every time, and its view reaches none of them.
    auto n1 = Column(-1);
    auto n2 = Column(-1);
    EXPECT_EQ(tree->GetColumnCount(), 4);
    EXPECT_EQ(n1->SetWidth(Int(99)), ZEL_S_OK);
    EXPECT_EQ(Get(n1.get(), &IZelInterfacedTreeColumn::GetWidth).toInt(), 0);
    // Position 2 holds the first column with tag -1, after tags 3 and 7. Its width is still the
    // initial 30, so the 99 set through n1 did not arrive, and the 0 read back is the answer of a
    // view without a column.
    EXPECT_EQ(tree->GetColumns().GetItem(2)->Width(), 30);
}

TEST_F(InterfacedTree, ColumnPropertiesAndTheirDefaultsWithoutAColumn)
{
    auto c = Column(1);
    ASSERT_EQ(c->SetCaption(Str(QStringLiteral("Наименование\r\nизделия"))), ZEL_S_OK);
    // The line break splits the caption into two lines and is not kept as written: reading it back
    // joins them with a plain \n, without the \r.
    EXPECT_EQ(tree->GetColumns().FindByTag(1)->Lines(), (QStringList{QStringLiteral("Наименование"), QStringLiteral("изделия")}));
    EXPECT_EQ(Get(c.get(), &IZelInterfacedTreeColumn::GetCaption).toString(), QStringLiteral("Наименование\nизделия"));
    ASSERT_EQ(c->SetAlignment(Int(ZEL_ALIGN_CENTER)), ZEL_S_OK);
    ASSERT_EQ(c->SetTextLayout(Int(ZEL_LAYOUT_BOTTOM)), ZEL_S_OK);
    EXPECT_EQ(c->SetLayout(Int(7)), ZEL_E_FAIL);
    ASSERT_EQ(c->SetWidth(Int(4)), ZEL_S_OK); // too narrow: ignored
    // The text "False" is converted to a boolean, so a plug-in may pass either form.
    ASSERT_EQ(c->SetVisible(Str(QStringLiteral("False"))), ZEL_S_OK);
    EXPECT_EQ(Get(c.get(), &IZelInterfacedTreeColumn::GetAlignment).toInt(), ZEL_ALIGN_CENTER);
    EXPECT_EQ(Get(c.get(), &IZelInterfacedTreeColumn::GetTextLayout).toInt(), ZEL_LAYOUT_BOTTOM);
    EXPECT_EQ(Get(c.get(), &IZelInterfacedTreeColumn::GetWidth).toInt(), 30);
    EXPECT_FALSE(Get(c.get(), &IZelInterfacedTreeColumn::GetVisible).toBool());

    // The view follows its tag: after SetTag it reaches the column no more.
    ASSERT_EQ(c->SetTag(Int(9)), ZEL_S_OK);
    // The view remembers the tag it was made with and looks the column up by it, so it still
    // answers 1 while the column has moved on to tag 9. The layout and caption below are therefore
    // the answers given without a column, not the values set earlier.
    EXPECT_EQ(Get(c.get(), &IZelInterfacedTreeColumn::GetTag).toInt(), 1);
    EXPECT_EQ(Get(c.get(), &IZelInterfacedTreeColumn::GetTextLayout).toInt(), 1);
    EXPECT_EQ(Get(c.get(), &IZelInterfacedTreeColumn::GetCaption).toString(), QString());
    EXPECT_NE(tree->GetColumnByTag(9), nullptr);

    auto d = Column(2);
    // Clear drops the columns too, while ClearNodes keeps them. The view d stays callable: its
    // setter succeeds without effect and the width reads 0, not the 30 of a fresh column.
    ASSERT_EQ(intf->Clear(), ZEL_S_OK);
    EXPECT_EQ(tree->GetColumnCount(), 0);
    EXPECT_EQ(d->SetWidth(Int(100)), ZEL_S_OK);
    EXPECT_EQ(Get(d.get(), &IZelInterfacedTreeColumn::GetWidth).toInt(), 0);
    EXPECT_FALSE(Get(d.get(), &IZelInterfacedTreeColumn::GetVisible).toBool());
}

TEST_F(InterfacedTree, NodesByFlatIndexCarryTheirCells)
{
    Column(1);
    TZelInterfacePtr<IZelInterfacedTreeColumn> named = Column(2);
    named->SetName(Str(QStringLiteral("NAME")));
    const int a = AddNode();
    // b is 1 at this point, but the child added next takes index 1 and moves this node to 2. A
    // flat index is good only until a node is inserted before it.
    const int b = AddNode();
    EXPECT_EQ(AddChild(a), 1); // a's child comes before b in display order
    EXPECT_EQ(AddChild(-1), -1);
    // With three nodes the valid parents are 0 to 2, so 3 is the first index past the end. Like -1
    // above it adds nothing, as the count below confirms.
    EXPECT_EQ(AddChild(NodeCount()), -1);
    EXPECT_EQ(NodeCount(), 3);
    EXPECT_EQ(tree->GetNode(2)->GetIndex(), 2);
    (void)b;

    // The last two letters lie outside the basic plane and take two UTF-16 units each, so a text
    // cut or counted wrongly on its way through the interface would show.
    const QString astral = QStringLiteral("Деталь 𝔸𝔹");
    ASSERT_EQ(intf->SetCellTextByTag(Int(1), Int(1), Str(astral)), ZEL_S_OK);
    ASSERT_EQ(intf->SetCellTextByTag(Int(1), Int(1), Str(QStringLiteral("второй раз"))), ZEL_S_OK);
    ASSERT_EQ(intf->SetCellTextByName(Int(1), Str(QStringLiteral("name")), Str(astral)), ZEL_S_OK);
    // An unknown column name, like the unknown node 9 in the next call, is ignored and still
    // answers ZEL_S_OK.
    ASSERT_EQ(intf->SetCellTextByName(Int(1), Str(QStringLiteral("nobody")), Str(QStringLiteral("x"))), ZEL_S_OK);
    ASSERT_EQ(intf->SetCellTextByTag(Int(9), Int(1), Str(QStringLiteral("nowhere"))), ZEL_S_OK);
    EXPECT_EQ(CellByTag(1, 1), QStringLiteral("второй раз"));
    EXPECT_EQ(CellByTag(1, 2), astral);
    EXPECT_EQ(CellByTag(0, 1), QString());
    EXPECT_EQ(CellByTag(9, 1), QString());
    // Two cells after four writes to this node: the second write to tag 1 replaced the first, the
    // write by name went to tag 2, and "nobody" left nothing behind.
    EXPECT_EQ(TZelInterfacedTree::NodeData(tree->GetNode(1))->Cells.size(), 2u);
    EXPECT_EQ(tree->CellText(tree->GetNode(1), tree->GetColumnByTag(2)), astral);

    TZelVariant v{};
    ASSERT_EQ(intf->GetCellTextByName(Int(1), Str(QStringLiteral("NAME")), &v), ZEL_S_OK);
    EXPECT_EQ(ZelVariantToQVariant(v).toString(), astral);
    ZelVariantClear(v);
    ASSERT_EQ(intf->IsEditing(&v), ZEL_S_OK);
    EXPECT_EQ(v.Type, zvInt32);
    EXPECT_EQ(v.Int32, 0);
    ASSERT_EQ(intf->GetFocusedNode(&v), ZEL_S_OK);
    EXPECT_EQ(v.Int32, -1);
    tree->SetFocusedNode(tree->GetNode(2));
    ASSERT_EQ(intf->GetFocusedNode(&v), ZEL_S_OK);
    EXPECT_EQ(v.Int32, 2);

    ASSERT_EQ(intf->SetDefNodeHeight(Int(10)), ZEL_S_OK);
    // The call succeeds, yet the height stays at 25: a value as low as 10 is not taken over.
    EXPECT_EQ(tree->DefNodeHeight(), 25);
    ASSERT_EQ(intf->ExpandToLevel(Int(1)), ZEL_S_OK);
    EXPECT_TRUE(tree->GetNode(0)->Expanded());
    EXPECT_EQ(intf->AddChildNode(Str(QStringLiteral("один")), &v), ZEL_E_FAIL);
    ASSERT_EQ(intf->ClearNodes(), ZEL_S_OK);
    EXPECT_EQ(NodeCount(), 0);
    EXPECT_EQ(tree->GetColumnCount(), 2);
}

TEST_F(InterfacedTree, ImagesOnlyFromBitmapsSizedMaskedAndShownInTheRootColumn)
{
    QTemporaryDir dir;
    // Larger than 16 by 16 in both directions, to test the cutting, and with an upper-case
    // extension, to test that the file type is recognised in any case.
    const QString big = WriteBmp(dir, QStringLiteral("big.BMP"), {40, 30}, Qt::magenta, Qt::blue);
    const QString small = WriteBmp(dir, QStringLiteral("small.bmp"), {16, 16}, Qt::red, Qt::green);
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("p.png")), "PNG");
    // The name passes as a bitmap but the content does not. That must fail the call, unlike the
    // files below, which are turned down with ZEL_S_OK and -1.
    QFile fake(dir.filePath(QStringLiteral("fake.bmp")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a picture");
    fake.close();

    TZelVariant v{};
    for (const QString &rejected : {dir.filePath(QStringLiteral("p.png")), dir.filePath(QStringLiteral("missing.bmp")), dir.path()}) {
        ASSERT_EQ(intf->AddImage(Str(rejected), &v), ZEL_S_OK);
        EXPECT_EQ(v.Int32, -1) << qPrintable(rejected);
    }
    EXPECT_EQ(intf->AddImage(Str(fake.fileName()), &v), ZEL_E_FAIL); // an unreadable bitmap raises
    ASSERT_EQ(intf->AddImage(Str(big), &v), ZEL_S_OK);
    // The first index is 0, so none of the refused files took a place in the list.
    EXPECT_EQ(v.Int32, 0);
    ASSERT_EQ(intf->AddImage(Str(small), &v), ZEL_S_OK);
    EXPECT_EQ(v.Int32, 1);
    ASSERT_EQ(tree->ImageList().size(), 2);
    const QImage first = tree->ImageList()[0].toImage();
    EXPECT_EQ(first.size(), QSize(16, 16)); // cut, not scaled
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(first.pixel(5, 5)), QColor(Qt::blue));
    const QImage second = tree->ImageList()[1].toImage();
    // This corner was red and the other magenta, and both come out transparent, so the mask does
    // not depend on one fixed colour.
    EXPECT_EQ(qAlpha(second.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(second.pixel(3, 3)), QColor(Qt::green));

    Column(1);
    Column(2);
    const int node = AddNode();
    ASSERT_EQ(intf->SetNodeImageIndex(Int(node), Int(1)), ZEL_S_OK);
    ASSERT_EQ(intf->GetNodeImageIndex(Int(node), &v), ZEL_S_OK);
    EXPECT_EQ(v.Int32, 1);
    auto imageIn = [&](int tag) {
        // Neither -1 for no image nor a valid index, so an untouched value would be noticed.
        int index = -2;
        tree->OnGetImageIndex(tree.get(), tree->GetNode(node), tree->GetColumnByTag(tag), index);
        return index;
    };
    EXPECT_EQ(imageIn(1), -1); // no root column yet
    ASSERT_EQ(intf->SetRootColumnTag(Int(2)), ZEL_S_OK);
    EXPECT_EQ(imageIn(1), -1);
    EXPECT_EQ(imageIn(2), 1);
}

TEST_F(InterfacedTree, ViewsOfAFreedTreeAnswerTheirDefaults)
{
    // Taken while the tree still lives, so that the interface object outlasts tree.reset() below.
    TZelInterfacePtr<IZelInterfacedTree> kept(intf);
    auto column = Column(4);
    // Gives the tree one node, so the count of 0 after the reset comes from the missing tree and
    // not from an empty one.
    AddNode();
    tree.reset();

    TZelVariant v{};
    ASSERT_EQ(kept->GetNodeCount(&v), ZEL_S_OK);
    EXPECT_EQ(v.Int32, 0);
    ASSERT_EQ(kept->AddNode(&v), ZEL_S_OK);
    EXPECT_EQ(v.Int32, -1);
    ASSERT_EQ(kept->GetFocusedNode(&v), ZEL_S_OK);
    EXPECT_EQ(v.Int32, -1);
    EXPECT_EQ(kept->SetCellTextByTag(Int(0), Int(4), Str(QStringLiteral("x"))), ZEL_S_OK);
    ASSERT_EQ(kept->GetCellTextByTag(Int(0), Int(4), &v), ZEL_S_OK);
    EXPECT_EQ(ZelVariantToQVariant(v).toString(), QString());
    ZelVariantClear(v);
    EXPECT_EQ(kept->Clear(), ZEL_S_OK);
    IZelInterfacedTreeColumn *c = reinterpret_cast<IZelInterfacedTreeColumn *>(1);
    ASSERT_EQ(kept->AddColumn(Int(4), &c), ZEL_S_OK);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(column->SetName(Str(QStringLiteral("Z"))), ZEL_S_OK);
    EXPECT_EQ(Get(column.get(), &IZelInterfacedTreeColumn::GetName).toString(), QString());
    // The tag is kept in the view itself, so it is still known when the tree and its column are
    // gone.
    EXPECT_EQ(Get(column.get(), &IZelInterfacedTreeColumn::GetTag).toInt(), 4);
}

namespace {
using TreePlugin = TZelPluginHostTest;
}

TEST_F(TreePlugin, PluginFillsTheSelectWindowAndReadsThePickedRow)
{
    Put(QStringLiteral("sampletree"), QStringLiteral("Plugins/tree.so"));
    kernel->LoadLibraries();
    ASSERT_EQ(kernel->GetLibraries().size(), 1u);
    Allow({QStringLiteral("TreePick")});
    QString caption;
    QSize size;
    // Plays the user while the window is modal. The variables it fills are checked only after
    // Click has returned.
    ui->onExec = [&](QDialog *dialog) {
        auto *form = dynamic_cast<TZelSelectForm *>(dialog);
        if (!form)
            return 0;
        caption = form->windowTitle();
        size = form->size();
        // The focus has to be set before OkClick, because the window closes with OK only when a
        // node is focused.
        form->Tree()->SetFocusedNode(form->Tree()->GetNode(1));
        form->OkClick();
        return 0;
    };
    Click(0, QStringLiteral("TreePick"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("pick 1 4 1 Деталь 𝔸")});
    EXPECT_EQ(caption, QStringLiteral("Выбор изделия"));
    EXPECT_EQ(size, QSize(480, 300));

    ClearLog();
    // The second run dismisses the window without picking a row, so the logged line ends in -1
    // with no row text.
    ui->onExec = [](QDialog *dialog) {
        dialog->reject();
        return 0;
    };
    Click(0, QStringLiteral("TreePick"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("pick 2 4 -1")});
}

TEST_F(TreePlugin, ViewsKeptPastTheirEventGiveEmptyAnswers)
{
    Put(QStringLiteral("sampletree"), QStringLiteral("Plugins/tree.so"));
    kernel->LoadLibraries();
    Allow({QStringLiteral("TreeKeep"), QStringLiteral("TreeUseKept"), QStringLiteral("TreeDrop")});
    Click(0, QStringLiteral("TreeKeep"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("kept 1")});
    // The event's application object, its select window and tree are gone by now.
    Click(0, QStringLiteral("TreeUseKept"));
    // The log is not cleared between the clicks, so entry 0 is still "kept 1" and this command's
    // line is entry 1. value() gives an empty text if the line is absent, where an index would be
    // out of range.
    EXPECT_EQ(Log().value(1), QStringLiteral("used 0 -1 -1 [] [] 5 0 ok notree ok noform"));
    Click(0, QStringLiteral("TreeDrop"));
    EXPECT_TRUE(ui->boxes.isEmpty());
}
