#pragma once
// One row of a filter tree, as the list query reads it. Rows are kept in a flat list, parents
// before their children; Parent is the position of the row's parameter row, -1 at the top.
#include <QString>

struct TZelFilterItem
{
    bool Checked = false;
    int ItemType = 1; // 1 main parameter, 2 attribute
    QString ATTR_ID;  // the parameter's identifier, or the attribute's id
    QString Name;     // on a condition row the connector "И" or "Или"
    QString Condition;
    QString Value;
    int Parent = -1;

    friend bool operator==(const TZelFilterItem &, const TZelFilterItem &) = default;
};
