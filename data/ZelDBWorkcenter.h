#pragma once
// Work centre and equipment statements, and the input checks the editors apply before writing.
// The server keeps the order of work centres in a section and of equipment in a work centre
// and assigns inventory numbers. Every statement runs in its own writing transaction.
#include "data/ZelDBStatements.h"

#include <QString>

class TZelDBWorkcenter : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;

    // Trimmed; the designation cut to 32 characters, the name to 150 (code points).
    static bool CheckWorkcenterInput(QString &designation, QString &name);
    // Cut to 10 characters; not trimmed.
    static bool CheckInvNo(QString &invNo);

    // The new WCR_UK, or 0 when no row came back.
    qint64 AddWorkcenter(const QString &depId, const QString &depPcs, const QString &designation,
                         const QString &name) const;
    bool UpdateWorkcenter(const QString &designation, const QString &name, qint64 wcrUk) const;
    bool DeleteWorkcenter(qint64 wcrUk) const;
    // The work centre changes places with its neighbour in the direction of the move.
    bool MoveWorkcenter(qint64 wcrUk, qint64 neighbourUk) const;
    // The flag receives what was stored (False when no work centre has the key).
    bool SetWorkcenterAuto(qint64 wcrUk, bool &isAuto) const;

    // The number the server assigned, empty when no row came back.
    bool AddEquipment(const QString &typeId, qint64 objUk, qint64 wcrUk, QString &invNo) const;
    // Removes the placement; the object stays.
    bool DeleteEquipment(const QString &invNo) const;
    bool MoveEquipment(const QString &invNo, const QString &neighbourInvNo) const;
    // The new number receives what was stored, empty when no row has the old one.
    bool RenameEquipment(const QString &oldInvNo, QString &newInvNo) const;
    bool SetEquipmentUsed(const QString &invNo, bool &isUsed) const;
    // An empty code is stored as an empty text, not null.
    bool SetEquipmentWorkplace(const QString &invNo, QString &wpId) const;
};
