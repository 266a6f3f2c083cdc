#pragma once
// The project list query: turns the ticked filter rows into the objects and documents
// statements of the project manager and the search window. Values never enter the SQL text:
// each is a bound parameter; columns come from a fixed map of the registered parameters and
// operators from the fixed table of condition captions.
#include "workspace/filter/ZelFilterItem.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TZelQuery;

// A piece of SQL with the values its parameters take.
struct TZelSqlText
{
    QString Text;
    QList<QPair<QString, QVariant>> Params;

    bool IsEmpty() const { return Text.isEmpty(); }
    void Append(const TZelSqlText &other);
    // Binds every parameter of the text on a query whose SQL is already set.
    void Bind(TZelQuery &query) const;
};

class TZelProjectQuery
{
public:
    TZelProjectQuery(QList<TZelFilterItem> rows, QString joinText);

    // " = ", " != ", ... " like " of a condition caption; empty when it is not one of the seven.
    static QString ConditionOperator(const QString &caption);

    int GetLoadCount() const;
    int GetSkipCount() const;
    // Raise TZelException on a condition caption that is not one of the seven.
    void BuildLockFilter(TZelSqlText &docJoins, TZelSqlText &objJoins) const;
    void BuildFilterCondition(TZelSqlText &docCondition, TZelSqlText &objCondition) const;

    // The whole statement of one type: rows OBJ_UK, OT_ID (objects) or DOC_UK, DT_ID, DOC_ID;
    // withDetails adds the details columns after them (ZelProjectDetailsColumns).
    TZelSqlText ObjectsStatement(const QString &typeId, bool withDetails = false) const;
    TZelSqlText DocumentsStatement(const QString &typeId, bool withDetails = false) const;

private:
    QList<int> parameterRows(int top) const;
    QString bindName() const;
    TZelSqlText limitText() const;
    bool isTop(int i) const;

    QList<TZelFilterItem> m_rows;
    QString m_joinText;
    mutable int m_nextParam = 0;
};
