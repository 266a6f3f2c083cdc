// Captions are shown whole: the given widths where they fit, the caption's where they do not.
#include "foundation/ZelRibbonBar.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/ribbon/ZelOrvaToolBar.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>

TEST(ZelCaptionsFit, SearchButtonsOfTheEditTabShowTheirCaptions)
{
    TZelRibbonBar bar;
    auto *tab = new TZelEditTab(&bar);
    for (const char *name : {"ActMainFormEditReplace", "ActMainFormEditFindNext"}) {
        auto *button = tab->findChild<QToolButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_GE(button->parentWidget()->width(), button->geometry().right() + 1) << name;
    }
    EXPECT_GE(tab->findChild<QToolButton *>(QStringLiteral("ActMainFormEditReplace"))->width(), 135);
}

TEST(ZelCaptionsFit, ProjectColumnsAreAtLeastAsWideAsTheirHeaders)
{
    QTreeWidget tree;
    ZelSetupProjectColumns(&tree);
    const QList<TZelProjectColumn> &columns = ZelProjectColumns();
    for (int i = 0; i < columns.size(); ++i) {
        const int width = tree.header()->sectionSize(i);
        EXPECT_GE(width, columns[i].Width) << columns[i].Caption;
        EXPECT_GE(width, tree.header()->sectionSizeHint(i)) << columns[i].Caption;
    }
    // The column the given width cuts ("Признак покупки/") grows; one that fits keeps its width.
    EXPECT_GT(tree.header()->sectionSize(3), 120);
    EXPECT_EQ(tree.header()->sectionSize(1), 150);
}
