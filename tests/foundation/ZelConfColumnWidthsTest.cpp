/*
 * Checks that column widths survive a trip through the configuration records. The window's object
 * name gives the section, and the tree's object name with the column index gives the key. Reading
 * applies a stored width only if it is usable and otherwise leaves the column as it is.
 */
#include "foundation/ZelConf.h"
#include "foundation/ZelTrees.h"

#include <gtest/gtest.h>

#include <QWidget>

TEST(ZelConfColumnWidths, WidthsAreStoredPerWindowUnderUpperCasedKeys)
{
    QWidget window;
    window.setObjectName("EmployeesForm");
    TZelTreeList tree(&window);
    tree.setObjectName("Tree");
    tree.GetColumns().SetColumns({{"A", "A", 40, 0}, {"B", "B", 50, 1}, {"C", "C", 60, 2}});
    TZelConfigFile config;
    config.WriteColumnWidths(&window, &tree);
    ASSERT_EQ(config.Records().size(), 3);
    EXPECT_EQ(config.Records()[0].Section, "EMPLOYEESFORM");
    // Columns are numbered from 0, so the third one is COLUMN2.
    EXPECT_EQ(config.Records()[2].Key, "TREE.COLUMN2.WIDTH");
    EXPECT_EQ(config.Records()[2].Value, "60");

    config.WriteString("EmployeesForm", "Tree.Column0.Width", "77");
    config.WriteString("EmployeesForm", "Tree.Column1.Width", "wide");
    config.WriteString("EmployeesForm", "Tree.Column2.Width", "3");
    // Moves the width away from the 60 written earlier, so that 65 at the end proves the refused
    // value left the current width alone.
    tree.GetColumns().GetItem(2)->SetWidth(65);
    TZelTreeList other(&window);
    other.setObjectName("Other");
    other.GetColumns().SetColumns({{"A", "A", 33, 0}});
    config.ReadColumnWidths(&window, &tree);
    config.ReadColumnWidths(&window, &other); // its key is absent
    EXPECT_EQ(tree.GetColumns().GetItem(0)->Width(), 77);
    EXPECT_EQ(tree.GetColumns().GetItem(1)->Width(), 50); // not a number
    EXPECT_EQ(tree.GetColumns().GetItem(2)->Width(), 65); // 4 or less is refused
    EXPECT_EQ(other.GetColumns().GetItem(0)->Width(), 33);
}

TEST(ZelConfColumnWidths, ATreeWithoutColumnsStoresNothing)
{
    QWidget window;
    window.setObjectName("W");
    TZelTreeList tree(&window);
    tree.setObjectName("Tree");
    TZelConfigFile config;
    config.WriteColumnWidths(&window, &tree);
    config.ReadColumnWidths(&window, &tree);
    EXPECT_TRUE(config.Records().isEmpty());
}
