// The project manager's filter definitions: as stored (base64 of the tree XML) and as pasted.
// Each form is read into a new tree that knows the parameters a window knows; what was read is
// written again as the settings keep it, and that loads into another new tree to the same rows,
// columns and chooser.
#include "ZelFuzzTarget.h"

#include "foundation/ZelException.h"
#include "workspace/filter/ZelFilterTree.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

void ZelFuzzFilterStart(TZelFilterTreeList &tree)
{
    // As the window fills it from the database before it loads the saved filter: main
    // parameters, one with a mask, and attributes by their ids.
    tree.AddReference(QStringLiteral("OBJ_ID"), QStringLiteral("Обозначение"), QString(), true);
    tree.AddReference(QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"), QString(), true);
    tree.AddReference(QStringLiteral("DT_CREATE"), QStringLiteral("Дата создания"), QStringLiteral("00.00.0000 00:00:00"),
                      true);
    tree.AddReference(QStringLiteral("5"), QStringLiteral("Цвет"), QString(), false);
    tree.AddReference(QStringLiteral("17"), QStringLiteral("Масса"), QString(), false);
}

QStringList ZelFuzzFilterText(TZelFilterTreeList &tree)
{
    QStringList out;
    for (int c = 0; c < tree.GetColumns().Count(); ++c) {
        const TZelHeaderColumnItem *column = tree.GetColumns().GetItem(c);
        out << QStringLiteral("column[%1]=tag %2 width %3").arg(c).arg(column->Tag()).arg(column->Width());
    }
    const QList<TZelFilterItem> items = tree.Items();
    for (int i = 0; i < items.size(); ++i) {
        const TZelFilterItem &item = items.at(i);
        TZelCustomTreeList::Node *node = tree.GetNode(i);
        out << QStringLiteral("row[%1]=parent %2 type %3 checked %4 expanded %5 id %6 name %7 condition %8 value %9")
                   .arg(i)
                   .arg(item.Parent)
                   .arg(item.ItemType)
                   .arg(int(item.Checked))
                   .arg(node ? int(node->Expanded()) : -1)
                   .arg(item.ATTR_ID, item.Name, item.Condition, item.Value);
    }
    // As the stored form takes it: the normal bounds of a maximised chooser.
    const bool maximized = tree.ChooseForm()->windowState() & Qt::WindowMaximized;
    const QRect bounds = maximized ? tree.ChooseForm()->normalGeometry() : tree.ChooseForm()->geometry();
    out << QStringLiteral("chooser=%1,%2 %3x%4 maximized %5 checked %6 filter %7")
               .arg(bounds.left())
               .arg(bounds.top())
               .arg(bounds.width())
               .arg(bounds.height())
               .arg(int(maximized))
               .arg(int(tree.ChooseForm()->FilterCheck()->isChecked()))
               .arg(tree.ChooseForm()->FilterEdit()->text());
    return out;
}

namespace {

// One form of the input read into a new tree: false when refused. The account of it goes to
// summary, its properties, prefixed with the form's name, to properties.
bool readForm(const QString &form, const std::function<void(TZelFilterTreeList &)> &load, QStringList &summary,
              QStringList &properties)
{
    TZelFilterTreeList tree;
    ZelFuzzFilterStart(tree);
    try {
        load(tree);
    } catch (const TZelException &e) {
        summary << form + QStringLiteral(" refused (") + e.Message() + u')';
        return false;
    }
    const QStringList model = ZelFuzzFilterText(tree);
    const QString stored = tree.SaveToBase64();
    TZelFilterTreeList back;
    ZelFuzzFilterStart(back);
    try {
        back.LoadFromBase64(stored);
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("a stored filter does not load: ") + e.Message());
    }
    const QStringList again = ZelFuzzFilterText(back);
    if (again != model) {
        for (qsizetype i = 0; i < std::min(model.size(), again.size()); ++i)
            if (model.at(i) != again.at(i))
                ZelFuzzFail(QStringLiteral("a stored filter loads to another: expected \"%1\", got \"%2\"")
                                .arg(model.at(i), again.at(i)));
        ZelFuzzFail(QStringLiteral("a stored filter loads to %1 lines, not %2").arg(again.size()).arg(model.size()));
    }
    for (const QString &line : model)
        properties << form + u'.' + line;
    summary << form + QStringLiteral(" %1 rows").arg(tree.GetCount());
    return true;
}

} // namespace

ZEL_FUZZ_TARGET(filter_xml)
{
    QStringList summary;
    QStringList properties;
    const bool stored = readForm(QStringLiteral("stored"), [&](TZelFilterTreeList &tree) {
        tree.LoadFromBase64(QString::fromLatin1(data.toBase64()));
    }, summary, properties);
    const bool pasted = readForm(QStringLiteral("pasted"), [&](TZelFilterTreeList &tree) {
        auto *mime = new QMimeData;
        mime->setData(tree.GetClipboardFormat(), data);
        QGuiApplication::clipboard()->setMimeData(mime);
        tree.PasteFromClipboard();
    }, summary, properties);
    QGuiApplication::clipboard()->clear();
    if (stored || pasted)
        return ZelFuzzLoaded(summary.join(QStringLiteral("; ")), properties);
    return ZelFuzzRefused(summary.join(QStringLiteral("; ")));
}
