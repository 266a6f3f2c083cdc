#pragma once
// The root of the data layer: the registry of the reference caches and the statement group.
// Made once, right after the login, and reached through OrvaRoot.
#include "data/ZelOrvaPersistent.h"

#include <QDateTime>
#include <QPointer>
#include <memory>

class TZelBlankTransforms;
class TZelDBBlank;
class TZelDBDocument;
class TZelDBObject;

// The statement group; its operations keep no state and work on the kernel's connection.
class TZelDB
{
public:
    TZelDB();
    virtual ~TZelDB();
    TZelDBBlank *Blank() const { return m_blank.get(); }
    TZelDBDocument *Document() const { return m_document.get(); }
    TZelDBObject *Object() const { return m_object.get(); }
    // The server's current time; raises when the statement fails.
    static QDateTime GetServerTime();
    // Fills the set from TRANSFORM_SCHEMES; a scheme that cannot be read is left out.
    // True when the set holds a scheme afterwards. Database errors raise.
    static bool LoadTransformSchemes(TZelBlankTransforms &transforms);

private:
    // Created in this order, freed in the same order.
    std::unique_ptr<TZelDBBlank> m_blank;
    std::unique_ptr<TZelDBDocument> m_document;
    std::unique_ptr<TZelDBObject> m_object;
};

class TZelOrva : public TZelOrvaBase
{
    Q_OBJECT
public:
    explicit TZelOrva(QObject *owner = nullptr);
    ~TZelOrva() override;

    TZelDB *DB() const { return m_db.get(); }
    TZelBlankTransforms *BlankTransforms() const { return m_blankTransforms.get(); }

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
