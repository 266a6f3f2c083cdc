#pragma once
// The cache of the object and document types with the rights the logged-in employee holds on
// each and their icons. A type is the pair (type id, mode), the mode being the kind of its
// items; ids compare exactly. A type the cache does not hold grants no right.
#include "data/ZelItemRef.h"
#include "data/ZelOrvaPersistent.h"

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>

class TZelOrvaTypeItem
{
public:
    TZelOrvaTypeItem() = default;
    virtual ~TZelOrvaTypeItem() = default;
    void Assign(const TZelOrvaTypeItem &source) { *this = source; }

    bool AutoId = false; // designations of this document type are proposed by the database
    bool CanActivated = false;
    bool CanCancelled = false;
    QString CategoryName;
    qint64 CategoryUK = -1; // -1 when no rights row names the type
    bool IsMultiActive = false;
    bool RightChStatus = false;
    bool RightEdit = false;
    bool RightExport = false;
    bool RightPrint = false;
    bool RightView = false;
    TZelItemKind Mode = TZelItemKind::None;
    QString TypeId;
    QString Name;
    int ImageIndex = -1; // into TZelOrvaTypes::Images; -1 without an icon
};

class TZelOrvaTypes : public TZelOrvaPersistent
{
public:
    explicit TZelOrvaTypes(QObject *owner = nullptr) : TZelOrvaPersistent(owner) {}
    ~TZelOrvaTypes() override;

    // Object types in ORDER_ order, then document types in ORDER_ order.
    TZelOrvaTypeItem *Type(int index) const { return static_cast<TZelOrvaTypeItem *>(GetItem(index)); }
    // The type icons, 16 x 16.
    QList<QPixmap> Images;

    int IndexOfType(const QString &typeId, TZelItemKind mode) const;
    int GetImageIndex(const QString &typeId, TZelItemKind mode) const;
    bool CanView(const QString &typeId, TZelItemKind mode) const;
    bool CanEdit(const QString &typeId, TZelItemKind mode) const;
    // Also the right to import into a document of the type.
    bool CanExport(const QString &typeId, TZelItemKind mode) const;
    bool CanChangeStatus(const QString &typeId, TZelItemKind mode) const;
    bool CanPrint(const QString &typeId, TZelItemKind mode) const;
    // Whether an active version of a document of the type may be deactivated.
    bool GetCanCancelled(const QString &typeId, TZelItemKind mode) const;
    // Whether a revision may be activated as a new version while the document already has an
    // activated one (the new version replaces it): CanActivated. Several versions active at
    // once (IsMultiActive) is another matter, which activation does not need.
    bool GetCanActivated(const QString &typeId, TZelItemKind mode) const;

    void Assign(const TZelOrvaPersistent &source) override;
    void CopyItem(void *&dest, void *const &source) override;
    void FreeItem(void *&item) override;
    void NewItem(void *&item) override;
    // Catches its own failures: shows them and keeps what it read, so the start goes on.
    void Load() override;
    QString GetCaption() const override;
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TZelOrvaTypes(owner); }

private:
    TZelOrvaIndex<QPair<TZelItemKind, QString>> m_index;
    const TZelOrvaTypeItem *find(const QString &typeId, TZelItemKind mode) const;
    void loadTypes(class TZelQuery &q, const char *table, TZelItemKind mode);
};
