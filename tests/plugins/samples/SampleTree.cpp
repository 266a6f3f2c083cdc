// A plug-in that lets the user pick a row in the select window's tree, and one that keeps the
// window's views past the event that handed them out.
#include "SampleSupport.h"

using namespace sample;

namespace {

// Runs one of four tree scenarios, chosen in ONACTION by the action's name. Pick is complete in
// itself: it fills a tree, shows the window and logs the choice. The others share these three
// references: Keep fills them, UseKept works through them in a later call, and Drop lets them go.
// The log line of each scenario but Drop is its visible result.
Ref<IZelSelectForm> g_form;
Ref<IZelInterfacedTree> g_tree;
Ref<IZelInterfacedTreeColumn> g_column;

void Column(IZelInterfacedTree *tree, int32_t tag, const char16_t *name, const char16_t *caption, int32_t width)
{
    Ref<IZelInterfacedTreeColumn> column;
    const TZelVariant t = Int(tag), w = Int(width);
    tree->AddColumn(&t, column.out());
    const Text n(name), c(caption);
    column->SetName(n.in());
    column->SetCaption(c.in());
    column->SetWidth(&w);
}

// Adds a top-level node when parent is negative, otherwise a child of that node, and returns the
// new index for use as a later parent. The columns named "ID" and tagged 2 have to exist first, as
// one cell is addressed by name and the other by tag.
int32_t Node(IZelInterfacedTree *tree, int32_t parent, const char16_t *id, const char16_t *name)
{
    Var index;
    if (parent < 0) {
        tree->AddNode(index.out());
    } else {
        const TZelVariant p = Int(parent);
        tree->AddChildNode(&p, index.out());
    }
    const Text i(id), n(name), idColumn(u"ID");
    const TZelVariant nodeIndex = Int(index.v.Int32), nameTag = Int(2);
    tree->SetCellTextByName(&nodeIndex, idColumn.in(), i.in());
    tree->SetCellTextByTag(&nodeIndex, &nameTag, n.in());
    return index.v.Int32;
}

void Pick(IZelApp *app)
{
    Ref<IZelSelectForm> form;
    app->GetSelectForm(form.out());
    Ref<IZelInterfacedTree> tree;
    form->GetTree(tree.out());
    // Columns and nodes are all added between this and EndUpdate, with no return in between that
    // would leave the update open.
    tree->BeginUpdate();
    Column(tree.get(), 1, u"ID", u"Обозначение", 160);
    Column(tree.get(), 2, u"NAME", u"Наименование\nизделия", 240);
    const int32_t a = Node(tree.get(), -1, u"АБВГ.001", u"Сборка");
    // The last letter lies outside the basic plane and takes two UTF-16 units, so this name has 8
    // characters but 9 units.
    Node(tree.get(), a, u"АБВГ.002", u"Деталь 𝔸");
    Node(tree.get(), a, u"АБВГ.003", u"Деталь Б");
    Node(tree.get(), -1, u"АБВГ.010", u"Комплект");
    const TZelVariant rootTag = Int(1);
    // Tag 1 is the "ID" column added above.
    tree->SetRootColumnTag(&rootTag);
    tree->ExpandAll();
    tree->EndUpdate();

    Ref<IZelRibbonForm> window;
    form->GetForm(window.out());
    const Text caption(u"Выбор изделия");
    window->SetCaption(caption.v);
    window->SetWidth(Int(480));
    window->SetHeight(Int(300));
    Var result;
    window->ShowModal(result.out());
    Var focused, count;
    // Read after the window has closed, through the reference still held here; focus and count are
    // logged whatever the result was.
    tree->GetFocusedNode(focused.out());
    tree->GetNodeCount(count.out());
    std::u16string line = u"pick " + result.text() + u" " + count.text() + u" " + focused.text();
    if (result.v.Type == zvInt32 && result.v.Int32 == ZEL_MR_OK) {
        // The column was added as "NAME", so the cell is found only if the lookup ignores case.
        const Text nameColumn(u"name");
        Var text;
        tree->GetCellTextByName(&focused.v, nameColumn.in(), text.out());
        line += u" " + text.text();
    }
    Log(app, line);
}

// Calling it again replaces the kept references, since out() releases the old one before handing
// out its place.
void Keep(IZelApp *app)
{
    app->GetSelectForm(g_form.out());
    g_form->GetTree(g_tree.out());
    const TZelVariant tag = Int(5);
    g_tree->AddColumn(&tag, g_column.out());
    Var node;
    g_tree->AddNode(node.out());
    Var count;
    g_tree->GetNodeCount(count.out());
    Log(app, u"kept " + count.text());
}

void UseKept(IZelApp *app)
{
    // Testing the tree alone stands for all three, as Keep sets them together and Drop resets them
    // together.
    if (!g_tree) {
        Log(app, u"nothing kept");
        return;
    }
    Var count, node, focused, text, name, tag, width;
    // Taken before AddNode, so the logged count leaves out the node added next.
    g_tree->GetNodeCount(count.out());
    g_tree->AddNode(node.out());
    g_tree->GetFocusedNode(focused.out());
    const TZelVariant zero = Int(0), five = Int(5);
    const Text value(u"x");
    g_tree->SetCellTextByTag(&zero, &five, value.in());
    // Read back before ClearNodes and Clear, so the log shows whether the write to node 0 took
    // hold.
    g_tree->GetCellTextByTag(&zero, &five, text.out());
    g_tree->ClearNodes();
    g_tree->Clear();
    // The column is asked after the tree was cleared, through its own reference.
    g_column->GetName(name.out());
    g_column->GetTag(tag.out());
    g_column->GetWidth(width.out());
    const Text newName(u"Z");
    g_column->SetName(newName.in());
    Ref<IZelInterfacedTree> again;
    Ref<IZelRibbonForm> window;
    // Status and pointer are logged separately, so a call that answers ok but hands out nothing
    // shows as "ok notree".
    const TZelResult treeStatus = g_form->GetTree(again.out());
    const TZelResult formStatus = g_form->GetForm(window.out());
    Log(app, u"used " + count.text() + u" " + node.text() + u" " + focused.text() + u" [" + text.text() + u"] [" +
                 name.text() + u"] " + tag.text() + u" " + width.text() + u" " + Status(treeStatus) +
                 (again ? u" tree" : u" notree") + u" " + Status(formStatus) + (window ? u" form" : u" noform"));
}

void Drop()
{
    // Released in the reverse of the order Keep obtained them.
    g_column.reset();
    g_tree.reset();
    g_form.reset();
}

} // namespace

ZEL_ORVA_EXPORT uint8_t ZEL_STDCALL INITLIB(IZelOrvaPluginParam *)
{
    return 1;
}

ZEL_ORVA_EXPORT void ZEL_STDCALL ONACTION(IZelApp *app, IZelOrvaItem *, IZelDoc *, IZelOrvaAction *action)
{
    const std::u16string name = ActionName(action);
    if (name == u"TreePick")
        Pick(app);
    else if (name == u"TreeKeep")
        Keep(app);
    else if (name == u"TreeUseKept")
        UseKept(app);
    else if (name == u"TreeDrop")
        Drop();
}
