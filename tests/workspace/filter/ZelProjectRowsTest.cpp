// The rows of the project list keep the list's one row height, whatever part of the list is
// scrolled into view when they are laid out.
#include "foundation/ZelTrees.h"
#include "workspace/filter/ZelProjectItem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

TZelProjectNode *addRow(QTreeWidgetItem *parent, QTreeWidget *tree, const QString &id, const QIcon &icon)
{
    auto *node = new TZelProjectNode;
    node->Item.Kind = TZelItemKind::Document;
    node->Item.Id = id;
    node->Item.Name = QStringLiteral("Технологический процесс ") + id;
    node->Item.StatusId = QStringLiteral("Разработка");
    node->SetTypeIcon(icon);
    if (parent)
        parent->addChild(node);
    else
        tree->addTopLevelItem(node);
    return node;
}

// The runs of rows of the icon's colour down the column x of the image.
QList<std::pair<int, int>> colourRuns(const QImage &image, int x, QRgb colour)
{
    QList<std::pair<int, int>> runs; // (top, height)
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != colour)
            continue;
        if (!runs.isEmpty() && runs.last().first + runs.last().second == y)
            ++runs.last().second;
        else
            runs.append({y, 1});
    }
    return runs;
}

} // namespace

TEST(ZelProjectRows, EveryRowHasTheListsRowHeightWhateverTheHorizontalScroll)
{
    QPixmap picture(16, 16);
    picture.fill(QColor(255, 0, 0));
    const QIcon icon(picture);
    QTreeWidget tree;
    ZelSetupProjectColumns(&tree);
    tree.resize(400, 400);
    QList<TZelProjectNode *> roots;
    for (const char *id : {"ТП-1", "ТП-2", "ТП-3"})
        roots << addRow(nullptr, &tree, QString::fromUtf8(id), icon);
    for (int i = 0; i < 5; ++i)
        addRow(roots[2], &tree, QStringLiteral("ОП-%1").arg(i), icon);
    tree.show();
    QApplication::processEvents();

    // "Обозначение" out of view: the rows laid out now see only columns without a picture.
    QScrollBar *bar = tree.horizontalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    ASSERT_GT(bar->value(), tree.header()->sectionSize(0)) << "the first column is scrolled out of view";
    roots[2]->setExpanded(true);
    QApplication::processEvents();

    auto heights = [&] {
        QStringList wrong;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if (const int h = tree.visualItemRect(*it).height(); h != ZelDefNodeHeight)
                wrong << (*it)->text(0) + QStringLiteral(": ") + QString::number(h);
        return wrong.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(heights(), "");
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(heights(), "");

    // Back on the left the pictures of each level stand one row apart, none over another.
    const QImage image = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb red = qRgb(255, 0, 0);
    for (QTreeWidgetItem *first : {static_cast<QTreeWidgetItem *>(roots[0]), roots[2]->child(0)}) {
        SCOPED_TRACE(first->text(0).toStdString());
        const QRect cell = tree.visualRect(tree.indexFromItem(first, 0));
        int x = -1;
        for (int cx = cell.left(); cx <= cell.right() && x < 0; ++cx)
            if (image.pixel(cx, cell.center().y()) == red)
                x = cx + 8;
        ASSERT_GE(x, 0) << "no picture drawn in the row";
        const QList<std::pair<int, int>> runs = colourRuns(image, x, red);
        ASSERT_EQ(runs.size(), first->parent() ? 5 : 3) << "one picture per row of the level";
        for (int i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].second, 16) << "picture " << i << " whole";
            if (i > 0)
                EXPECT_EQ(runs[i].first - runs[i - 1].first, ZelDefNodeHeight) << "picture " << i;
        }
    }
}

TEST(ZelProjectRows, ATextOfSeveralLinesStaysOnTheRowsOneLine)
{
    QTreeWidget tree;
    ZelSetupProjectColumns(&tree);
    auto *node = new TZelProjectNode;
    node->Item.Kind = TZelItemKind::Object;
    node->Item.Id = QStringLiteral("Д-1");
    node->Item.Name = QStringLiteral("Первая строка\r\nвторая\nтретья") + QChar(QChar::LineSeparator) + "четвёртая";
    tree.addTopLevelItem(node);
    tree.resize(600, 200);
    tree.show();
    QApplication::processEvents();
    EXPECT_EQ(tree.visualItemRect(node).height(), ZelDefNodeHeight);
    const QModelIndex name = tree.indexFromItem(node, 1);
    EXPECT_EQ(tree.itemDelegateForIndex(name)->sizeHint(QStyleOptionViewItem(), name).height(), ZelDefNodeHeight);
    // The node keeps its text as it is; only what is drawn takes one line.
    EXPECT_EQ(node->text(1), node->Item.Name);
}
