/*
 * Both alternatives are evaluated before the choice, so neither may depend on the condition.
 */
#pragma once
#include <QString>

inline QString IfThenStr(bool condition, const QString &ifTrue, const QString &ifFalse)
{
    return condition ? ifTrue : ifFalse;
}

template <typename T>
T *IfThenPtr(bool condition, T *ifTrue, T *ifFalse)
{
    return condition ? ifTrue : ifFalse;
}
