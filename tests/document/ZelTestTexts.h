#pragma once
// One text member of every item of a list, in list order.
#include <QStringList>

template <class TItems, class TMember>
QStringList TextsOf(const TItems &items, TMember member)
{
    QStringList result;
    for (const auto &item : items)
        result << item.*member;
    return result;
}
