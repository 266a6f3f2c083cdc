#pragma once
// The units of measure: default units first, then the units in use, each group by id.
#include "data/ZelOrvaPersistent.h"

#include <QString>

struct TZelOrva_REF_OKEI_Item
{
    QString OkeiId; // the key, the unit's short designation
    QString OkeiName;
    int OkeiCode = 0;
    QString OkeiEn;
    QString GrId;
    bool IsUsed = false; // offered in the unit lists
    bool IsDefault = false;
};

class TZelOrvaRefOKEI : public TZelOrvaPersistent
{
public:
    using TZelOrvaPersistent::TZelOrvaPersistent;
    ~TZelOrvaRefOKEI() override;

    TZelOrva_REF_OKEI_Item *Unit(int index) const { return static_cast<TZelOrva_REF_OKEI_Item *>(GetItem(index)); }
    // Empty outside the list.
    QString GetOkeiId(int index) const;
    // The text is upper-cased; the stored ids are compared as they are. -1 when none.
    int IndexOfOkeiId(const QString &okeiId) const;
    // The lower-cased ids of the units in use (of every unit when allUnits), one a line,
    // without a line break after the last.
    QString GetIdsText(bool allUnits) const;

    void CopyItem(void *&dest, void *const &source) override;
    void FreeItem(void *&item) override;
    void NewItem(void *&item) override;
    void Load() override;
    QString GetCaption() const override;
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TZelOrvaRefOKEI(owner); }

private:
    TZelOrvaIndex<QString> m_index;
};
