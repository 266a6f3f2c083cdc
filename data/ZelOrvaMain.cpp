/*
 * Builds the root object of the data layer, fills it and takes it down again. Start-up makes the
 * root under the application object, tries two clean-ups and then reloads the caches; when the
 * last one is in, AfterLoad reads the blank transform schemes. Reads go through the kernel's
 * connection, so the kernel must be there first. The global OrvaRoot is the shared state: it turns
 * null by itself when the root is deleted.
 */
#include "data/ZelOrvaMain.h"

#include "data/ZelDBBlank.h"
#include "data/ZelDBDepartment.h"
#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBRecyclebin.h"
#include "data/ZelDBWorkcenter.h"
#include "data/ZelOrvaAttrs.h"
#include "data/ZelOrvaPurchasing.h"
#include "data/ZelOrvaRefOKEI.h"
#include "data/ZelOrvaRefOKPDII.h"
#include "data/ZelOrvaTypes.h"

#include "document/ZelBlank.h"
#include "foundation/ZelRibbon.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"

#include <QBuffer>
#include <QCoreApplication>

QPointer<TZelOrva> OrvaRoot;

TZelDB::TZelDB()
    : m_blank(std::make_unique<TZelDBBlank>()), m_department(std::make_unique<TZelDBDepartment>()),
      m_document(std::make_unique<TZelDBDocument>()), m_object(std::make_unique<TZelDBObject>()),
      m_recyclebin(std::make_unique<TZelDBRecyclebin>()), m_workcenter(std::make_unique<TZelDBWorkcenter>())
{
}

TZelDB::~TZelDB()
{
    // Left to the compiler the members would go in reverse order of declaration, m_workcenter
    // first; the explicit resets free m_blank first.
    m_blank.reset();
    m_department.reset();
    m_document.reset();
    m_object.reset();
    m_recyclebin.reset();
    m_workcenter.reset();
}

QDateTime TZelDB::GetServerTime()
{
    TZelDbOperation op(OrvaKernel()->Connection(), TZelTransaction::Reading);
    // RDB$DATABASE is Firebird's system table of exactly one row, so the select gives one time and
    // needs no end-of-data check.
    op.Query().SetSQL(QStringLiteral("select current_timestamp from rdb$database"));
    op.Query().Open();
    const QDateTime time = op.Query().FieldByName(QStringLiteral("CURRENT_TIMESTAMP")).AsDateTime();
    op.Commit();
    return time;
}

bool TZelDB::LoadTransformSchemes(TZelBlankTransforms &transforms)
{
    // Emptied before the read, so a database error leaves no old schemes behind.
    transforms.Clear();
    TZelDbOperation op(OrvaKernel()->Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelKernelSql::TransformSchemes());
    q.Open();
    for (; !q.Eof(); q.Next()) {
        QByteArray bytes = q.FieldByName(QLatin1String(ZelDB::TRANSFORM_SCHEMES.SCHEME_FILE)).AsBytes();
        // The buffer reads from bytes by pointer, so bytes has to outlive it.
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        auto *scheme = new TZelBlankTransformScheme(&transforms);
        try {
            scheme->LoadFromStream(stream);
        } catch (const std::exception &) {
            delete scheme; // leaves the set
        }
    }
    op.Commit();
    return transforms.Count() > 0;
}

TZelOrva::TZelOrva(QObject *owner, bool registerCaches)
    : TZelOrvaBase(owner), m_blankTransforms(std::make_unique<TZelBlankTransforms>()), m_db(std::make_unique<TZelDB>())
{
    if (!registerCaches)
        return;
    // The attribute caches before the types, which the rest of the program consults most.
    RegisterClass<TZelOrvaAttrs>();
    RegisterClass<TZelOrvaAttrsRights>();
    RegisterClass<TZelOrvaRefOKEI>();
    RegisterClass<TZelOrvaPurchasing>();
    RegisterClass<TZelOrvaTypes>();
    RegisterClass<TZelOrvaRefOKPDII>();
}

TZelOrvaAttrs *TZelOrva::GetAttrs() const { return FindByClass<TZelOrvaAttrs>(); }
TZelOrvaAttrsRights *TZelOrva::GetAttrsRights() const { return FindByClass<TZelOrvaAttrsRights>(); }
TZelOrvaRefOKEI *TZelOrva::GetRefOKEI() const { return FindByClass<TZelOrvaRefOKEI>(); }
TZelOrvaPurchasing *TZelOrva::GetPurchasing() const { return FindByClass<TZelOrvaPurchasing>(); }
TZelOrvaTypes *TZelOrva::GetTypes() const { return FindByClass<TZelOrvaTypes>(); }
TZelOrvaRefOKPDII *TZelOrva::GetRefOKPDII() const { return FindByClass<TZelOrvaRefOKPDII>(); }

TZelOrva::~TZelOrva()
{
    // These two go before the caches, so a cache's destructor must not reach for the statement
    // group or the transforms. The base destructor's own Clear then finds an empty list.
    m_db.reset();
    m_blankTransforms.reset();
    Clear();
}

void TZelOrva::AfterLoad()
{
    TZelOrvaBase::AfterLoad();
    LoadTransforms();
}

void TZelOrva::ShowLoadStatus(TZelOrvaPersistent *cache)
{
    if (!cache)
        return;
    if (TZelAppKernel *kernel = AppKernel())
        kernel->SetStatus(cache->GetCaption());
}

void TZelOrva::LoadTransforms()
{
    // The result is dropped because a database without schemes is no error; a failing statement
    // still raises through LoadAll.
    TZelDB::LoadTransformSchemes(*m_blankTransforms);
}

bool TZelOrva::IsActionAllowed(const QString &actionName)
{
    return IsActionEnabled(actionName);
}

void ZelOrvaCreateRoot()
{
    // A second call keeps the existing root and only repeats the clean-ups and the loading.
    if (!OrvaRoot)
        OrvaRoot = new TZelOrva(qApp);
    // What copies that died left behind: their lock rows (never waiting on a row another
    // transaction holds) and their working files. Neither keeps the start-up back.
    try {
        OrvaRoot->DB()->Document()->CleanGoneAttachments();
    } catch (const std::exception &) {
    }
    try {
        OrvaRoot->DB()->Document()->RemoveStaleWorkingFiles();
    } catch (const std::exception &) {
    }
    // Outside the try blocks, so a load error reaches the caller; OrvaRoot stays set, with the
    // caches read so far.
    OrvaRoot->LoadAll();
}

void ZelOrvaFreeRoot()
{
    // Deleting null does nothing, so this also works when no root was made.
    delete OrvaRoot.data();
}
