#pragma once
// Department and section statements, and the input checks the editors apply before writing.
// Changes and deletes match designations exactly; the existence tests ignore letter case, so
// designations that differ only in case are refused by the editors. Every statement runs in
// its own writing transaction, the existence tests included.
#include "data/ZelDBStatements.h"

#include <QString>

class TZelDBDepartment : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;

    // Trimmed; the designation cut to 4 characters, the name to 150 (code points).
    static bool CheckDepartmentInput(QString &designation, QString &name);
    static bool CheckPieceInput(QString &designation, QString &name);

    bool DepartmentExists(const QString &depId) const;
    bool AddDepartment(const QString &depId, const QString &name) const;
    // The designation itself may change.
    bool UpdateDepartment(const QString &oldDepId, const QString &newDepId, const QString &name) const;
    bool DeleteDepartment(const QString &depId) const;
    bool MoveDepartment(const QString &depId, const QString &neighbourDepId) const;

    bool PieceExists(const QString &depId, const QString &depPcs) const;
    bool AddPiece(const QString &depId, const QString &depPcs, const QString &name) const;
    // A section keeps its department.
    bool UpdatePiece(const QString &depId, const QString &oldDepPcs, const QString &newDepPcs, const QString &name) const;
    bool DeletePiece(const QString &depId, const QString &depPcs) const;
    bool MovePiece(const QString &depId, const QString &depPcs, const QString &neighbourDepPcs) const;
};
