/*
 * Collects the program's version strings from build constants and its own file name, copies them
 * into an object that is handed out by interface pointer, and derives a registry path from them.
 */
#include "kernel/ZelAppInfo.h"

#include "kernel/ZelVersion.h"

#include <QCoreApplication>
#include <QFileInfo>

TZelVersionBlock ZelProgramVersionBlock()
{
    const QStringList args = QCoreApplication::arguments();
    // The first argument is the program's path. "Desk.v2.exe" gives "Desk.v2" as InternalName,
    // since only the last suffix is dropped, and the whole name as OriginalFilename. Without
    // arguments both are empty.
    const QFileInfo program(args.isEmpty() ? QString() : args.first());
    return {
        {QStringLiteral("CompanyName"), QStringLiteral(ZEL_VERSION_COMPANY)},
        {QStringLiteral("FileDescription"), QStringLiteral(ZEL_VERSION_DESCRIPTION)},
        {QStringLiteral("FileVersion"), QStringLiteral(ZEL_VERSION_STRING)},
        {QStringLiteral("InternalName"), program.completeBaseName()},
        {QStringLiteral("LegalCopyright"), QStringLiteral(ZEL_VERSION_COPYRIGHT)},
        {QStringLiteral("OriginalFilename"), program.fileName()},
        {QStringLiteral("ProductName"), QStringLiteral(ZEL_VERSION_PRODUCT)},
        {QStringLiteral("ProductVersion"), QStringLiteral(ZEL_VERSION_STRING)},
    };
}

QString ZelMakerName()
{
    return QStringLiteral(ZEL_VERSION_COMPANY);
}

TZelInterfacePtr<TZelAppInfo> TZelAppInfo::New()
{
    return New(ZelProgramVersionBlock());
}

TZelInterfacePtr<TZelAppInfo> TZelAppInfo::New(const TZelVersionBlock &block)
{
    return TZelInterfacePtr<TZelAppInfo>(new TZelAppInfo(block));
}

// The function is noexcept, so the text conversion goes through ZelGuardedCall, which supplies the
// result code. A null target is answered before anything is converted.
TZelResult TZelAppInfo::out(TZelText *value, const QString &text) noexcept
{
    if (!value)
        return ZEL_E_POINTER;
    return ZelGuardedCall([&] { *value = ZelTextFrom(text); });
}

TZelAppInfo::TZelAppInfo(const TZelVersionBlock &block)
{
    m_companyName = block.value(QStringLiteral("CompanyName"));
    m_fileDescription = block.value(QStringLiteral("FileDescription"));
    m_fileVersion = block.value(QStringLiteral("FileVersion"));
    m_internalName = block.value(QStringLiteral("InternalName"));
    m_legalCopyright = block.value(QStringLiteral("LegalCopyright"));
    m_originalFilename = block.value(QStringLiteral("OriginalFilename"));
    m_productName = block.value(QStringLiteral("ProductName"));
    m_productVersion = block.value(QStringLiteral("ProductVersion"));
}

QString TZelAppInfo::GetRegistryKey() const
{
    auto orDefault = [](const QString &value, const QString &fallback) { return value.isEmpty() ? fallback : value; };
    // The three values go into one arg call, which replaces the markers in a single pass; a "%2"
    // inside a company name is therefore not taken for a marker.
    return QStringLiteral("Software\\%1\\%2\\%3")
        .arg(orDefault(m_companyName, ZelMakerName()), orDefault(m_productName, QStringLiteral("Application")),
             orDefault(m_productVersion, QStringLiteral("0.0.0.0")));
}
