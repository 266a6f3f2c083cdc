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

    // A placement is named by its EQP_UK, which never changes; its inventory number may have
    // been changed by another user since it was read. Each edit also checks the value the user
    // saw: when another user changed that value meanwhile, or removed the row, nothing is stored
    // and the edit answers false (the output argument then comes back empty, or False).
    // Removes the placement; the object stays.
    bool DeleteEquipment(qint64 eqpUk) const;
    // The placement changes places with its neighbour in the direction of the move; raises when
    // either row is gone.
    bool MoveEquipment(qint64 eqpUk, const QString &invNo, qint64 neighbourUk, const QString &neighbourInvNo) const;
    // The new number receives what was stored.
    bool RenameEquipment(qint64 eqpUk, const QString &oldInvNo, QString &newInvNo) const;
    bool SetEquipmentUsed(qint64 eqpUk, bool wasUsed, bool &isUsed) const;
    // An empty code is stored as an empty text, not null; a null code reads as empty.
    bool SetEquipmentWorkplace(qint64 eqpUk, const QString &oldWpId, QString &wpId) const;
};
