#pragma once
// The product classifier, a tree: the root codes and, recursively, the children of every code
// reached, in the order the statement returns them. A code whose parent chain does not end at
// a root is not cached.
#include "data/ZelOrvaPersistent.h"

#include <QHash>
#include <QString>

struct TZelOrva_REF_OKPD_II_Item
{
    QString OkpdId;
    QString OkpdName;
    QString OkpdIdPar; // empty for a root code
};

class TZelOrvaRefOKPDII : public TZelOrvaPersistent
{
public:
    using TZelOrvaPersistent::TZelOrvaPersistent;
    ~TZelOrvaRefOKPDII() override;

    TZelOrva_REF_OKPD_II_Item *Code(int index) const { return static_cast<TZelOrva_REF_OKPD_II_Item *>(GetItem(index)); }
    // Empty outside the list.
    QString GetOkpdId(int index) const;
    QString GetOkpdName(int index) const;
    // The text is upper-cased; -1 when no code has it.
    int IndexOfOkpdId(const QString &okpdId) const;

    void CopyItem(void *&dest, void *const &source) override;
    void FreeItem(void *&item) override;
    void NewItem(void *&item) override;
    void Load() override;
    QString GetCaption() const override;
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TZelOrvaRefOKPDII(owner); }

private:
    // The first index of each code: 20,000 codes are looked up by id without a scan.
    mutable QHash<QString, int> m_index;
    mutable int m_indexed = -1; // the count the index was built for
};
