/*
 * Turns a tab's record into its caption, strip text and strip colour, and picks where a save goes.
 * Results depend on the arguments and resource texts alone, so the functions keep no state and
 * need no call order. The caption is cut from the title.
 */
#include "workspace/tabs/ZelTabState.h"

#include "foundation/ZelResStrings.h"

#include <QLocale>

namespace {

constexpr int CaptionLimit = 32;
constexpr int CaptionKept = 29;

QString leftPoints(const QString &text, int count)
{
    // Cutting by code points keeps a surrogate pair whole, which a cut by QChar could split.
    const QList<uint> points = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), qMin(count, int(points.size())));
}

} // namespace

QString ZelFormatText(const QString &pattern, const QStringList &args)
{
    QString result;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size() &&
            (pattern[i + 1] == QLatin1Char('s') || pattern[i + 1] == QLatin1Char('d'))) {
            // A place without an argument vanishes: "%s, %s" with only "A" gives "A, ". Inserted
            // text is not scanned again.
            if (next < args.size())
                result += args[next];
            ++next;
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

QString ZelTabTitle(const TZelTabData &data)
{
    return (data.DocID + QLatin1Char(' ') + data.DocName).trimmed();
}

QString ZelTabCaption(const TZelTabData &data)
{
    QString text = ZelTabTitle(data);
    if (text.toUcs4().size() > CaptionLimit)
        text = leftPoints(text, CaptionKept) + QStringLiteral("...");
    // The arg calls bind before the plus, so a "%1" inside the title stays literal.
    return text + QStringLiteral(" (v. %1.%2)").arg(data.Version).arg(data.Revision);
}

QString ZelTabStripText(const TZelTabData &data)
{
    QString status = rsdocumentsafemode;
    if (data.LockEmpUK != -1)
        status = ZelFormatText(rseditingandlock,
                               {data.LockEmpFull, QLocale::c().toString(data.LockTime, QStringLiteral("dd.MM.yyyy HH:mm:ss"))});
    // Names and statuses come from the database: they are joined, never scanned for places.
    return status + QStringLiteral(" - ") + rsversion +
           QStringLiteral(": %1.%2 (").arg(data.Version).arg(data.Revision) + rsactualityversion +
           QStringLiteral(": %1.%2; ").arg(data.ActualVersion).arg(data.ActualRevision) + rsstatus +
           QStringLiteral(": \"") + data.StatID + QStringLiteral("\")");
}

TZelLockCaptionType ZelTabStripType(const TZelTabData &data)
{
    if (data.StatID == QStringLiteral("В разработке"))
        return lcYellow;
    // With 2.1 actual, an open 2.1 is green and an open 2.0 white.
    if (data.StatID == QStringLiteral("Действует"))
        return data.Version == data.ActualVersion && data.Revision == data.ActualRevision ? lcGreen : lcWhite;
    if (data.StatID == QStringLiteral("Архив"))
        return lcRed;
    return lcYellow;
}

TZelSaveTarget ZelSaveDecision(qint64 fileUK, qint64 lastFile, qint64 activatedFile)
{
    // Open 7, newest 7, activated 5 rewrites; newest 8 or activated 7 makes a new revision, as
    // does key 0.
    return fileUK != 0 && fileUK == lastFile && fileUK != activatedFile ? stRewrite : stNewRevision;
}
