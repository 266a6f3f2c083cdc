#pragma once
// The root of the data layer: the registry of the reference caches and the statement group.
// Made once, right after the login, and reached through OrvaRoot.
#include "data/ZelOrvaPersistent.h"

#include <QDateTime>
#include <QPointer>
#include <memory>

class TZelBlankTransforms;
class TZelDBBlank;
class TZelDBDepartment;
class TZelDBDocument;
class TZelDBObject;
class TZelDBRecyclebin;
class TZelDBWorkcenter;
class TZelOrvaAttrs;
class TZelOrvaAttrsRights;
class TZelOrvaPurchasing;
class TZelOrvaRefOKEI;
class TZelOrvaRefOKPDII;
class TZelOrvaTypes;

// The statement group; its operations keep no state and work on the kernel's connection.
class TZelDB
{
public:
    TZelDB();
    virtual ~TZelDB();
    TZelDBBlank *Blank() const { return m_blank.get(); }
    TZelDBDepartment *Department() const { return m_department.get(); }
    TZelDBDocument *Document() const { return m_document.get(); }
    TZelDBObject *Object() const { return m_object.get(); }
    TZelDBRecyclebin *Recyclebin() const { return m_recyclebin.get(); }
    TZelDBWorkcenter *Workcenter() const { return m_workcenter.get(); }
    // The server's current time; raises when the statement fails.
    static QDateTime GetServerTime();
    // Fills the set from TRANSFORM_SCHEMES; a scheme that cannot be read is left out.
    // True when the set holds a scheme afterwards. Database errors raise.
    static bool LoadTransformSchemes(TZelBlankTransforms &transforms);

private:
    // Created in this order, freed in the same order.
    std::unique_ptr<TZelDBBlank> m_blank;
    std::unique_ptr<TZelDBDepartment> m_department;
    std::unique_ptr<TZelDBDocument> m_document;
    std::unique_ptr<TZelDBObject> m_object;
    std::unique_ptr<TZelDBRecyclebin> m_recyclebin;
    std::unique_ptr<TZelDBWorkcenter> m_workcenter;
};

class TZelOrva : public TZelOrvaBase
{
    Q_OBJECT
public:
    // Registers the six reference caches unless told otherwise (tests of the registry alone).
    explicit TZelOrva(QObject *owner = nullptr, bool registerCaches = true);
    ~TZelOrva() override;

    TZelDB *DB() const { return m_db.get(); }
    TZelBlankTransforms *BlankTransforms() const { return m_blankTransforms.get(); }

    // The reference caches, registered and loaded in this order; null when not registered.
    TZelOrvaAttrs *GetAttrs() const;
    TZelOrvaAttrsRights *GetAttrsRights() const;
    TZelOrvaRefOKEI *GetRefOKEI() const;
    TZelOrvaPurchasing *GetPurchasing() const;
    TZelOrvaTypes *GetTypes() const;
    TZelOrvaRefOKPDII *GetRefOKPDII() const;

    void AfterLoad() override;
    // The start window names the cache being read.
    void ShowLoadStatus(TZelOrvaPersistent *cache) override;
    // The blank transform schemes, read after the caches.
    virtual void LoadTransforms();
    // True when the main window holds an enabled action of that name.
    static bool IsActionAllowed(const QString &actionName);

private:
    std::unique_ptr<TZelBlankTransforms> m_blankTransforms;
    std::unique_ptr<TZelDB> m_db;
};

// Null until the kernel's after-init step made the root; owned by the application object.
extern QPointer<TZelOrva> OrvaRoot;

// The kernel's data-layer step: makes the root and loads it (an error of the loading raises).
void ZelOrvaCreateRoot();
// Frees the root at shutdown, before the connection goes.
void ZelOrvaFreeRoot();
