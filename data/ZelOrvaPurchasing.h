#pragma once
// The purchasing kinds in ORDER_ order; a combo box filled from GetNamesText has the cache's
// indexes as its item indexes.
#include "data/ZelOrvaPersistent.h"

#include <QString>

struct TZelOrvaPurchasedItem
{
    int PurId = 0; // the value OBJ.PUR_ID holds
    QString PurName;
};

class TZelOrvaPurchasing : public TZelOrvaPersistent
{
public:
    using TZelOrvaPersistent::TZelOrvaPersistent;
    ~TZelOrvaPurchasing() override;

    TZelOrvaPurchasedItem *Kind(int index) const { return static_cast<TZelOrvaPurchasedItem *>(GetItem(index)); }
    // -1 outside the list.
    int GetPurId(int index) const;
    // Empty outside the list.
    QString GetPurName(int index) const;
    int IndexOfPurId(int purId) const;
    // Every name in cache order, one a line, without a line break after the last.
    QString GetNamesText() const;

    void CopyItem(void *&dest, void *const &source) override;
    void FreeItem(void *&item) override;
    void NewItem(void *&item) override;
    void Load() override;
    QString GetCaption() const override;
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TZelOrvaPurchasing(owner); }

private:
    TZelOrvaIndex<int> m_index;
};
