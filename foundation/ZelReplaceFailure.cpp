/*
 * Carries a failure notice from one process to the next through an environment variable. The
 * sender joins target, cause and detail with line ends. ZelTakeReplaceFailure moves that text into
 * a static string, and ZelReplaceFailureFor parses it at each query, so the taking has to come
 * first.
 */
#include "foundation/ZelReplaceFailure.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

namespace {

const char *const kVariable = "ZEL_REPLACE_FAILED";
// Only a notice of reasonable size is read: the environment is the caller's to fill.
constexpr qsizetype kMaxNoticeBytes = 8192;

QString &taken()
{
    static QString notice;
    return notice;
}

// Used both for writing and for reading the notice, so the two sides agree on the words.
const char *causeName(TZelReplaceCause cause)
{
    switch (cause) {
    case TZelReplaceCause::NoSpace:
        return "nospace";
    case TZelReplaceCause::NoAccess:
        return "noaccess";
    default:
        return "other";
    }
}

} // namespace

TZelReplaceCause ZelReplaceCauseOf(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return TZelReplaceCause::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return TZelReplaceCause::NoAccess;
    default:
        return TZelReplaceCause::Other;
    }
}

void ZelSetReplaceFailure(const TZelReplaceFailure &failure)
{
    // Line ends cannot be part of a path we were given on the command line, nor of a cause.
    QString detail = failure.Detail;
    // A line end left in the detail would make more than the three parts ZelReplaceFailureFor
    // accepts.
    detail.replace(u'\n', u' ');
    const QString notice = failure.Target + u'\n' + QLatin1String(causeName(failure.Cause)) + u'\n' + detail;
    qputenv(kVariable, notice.toUtf8());
}

void ZelTakeReplaceFailure()
{
    const QByteArray value = qgetenv(kVariable);
    qunsetenv(kVariable);
    // An unset or empty variable leaves a notice taken earlier in place.
    if (!value.isEmpty())
        taken() = QString::fromUtf8(value.left(kMaxNoticeBytes));
}

void ZelSetTakenReplaceFailure(const QString &notice)
{
    taken() = notice;
}

std::optional<TZelReplaceFailure> ZelReplaceFailureFor(const QString &programFile)
{
    const QStringList parts = taken().split(u'\n');
    // An empty notice splits into a single part and ends here.
    if (parts.size() != 3 || parts.at(0).isEmpty() || programFile.isEmpty())
        return std::nullopt;
    // The same file, however the two paths are written.
    const QString named = QFileInfo(parts.at(0)).absoluteFilePath();
    const QString canonical = QFileInfo(named).canonicalFilePath();
    // Equal absolute paths are enough. Otherwise the canonical ones decide, which also resolves
    // links; they are empty for a missing file, and two empty ones must not count as equal.
    if (named != QFileInfo(programFile).absoluteFilePath()
        && (canonical.isEmpty() || canonical != QFileInfo(programFile).canonicalFilePath()))
        return std::nullopt;
    TZelReplaceFailure failure{parts.at(0), TZelReplaceCause::Other, parts.at(2)};
    // A cause word that matches neither name leaves the cause at Other.
    for (const TZelReplaceCause cause : {TZelReplaceCause::NoSpace, TZelReplaceCause::NoAccess})
        if (parts.at(1) == QLatin1String(causeName(cause)))
            failure.Cause = cause;
    return failure;
}

QString ZelReplaceCauseText(const TZelReplaceFailure &failure)
{
    switch (failure.Cause) {
    case TZelReplaceCause::NoSpace:
        return QStringLiteral("недостаточно места на диске");
    case TZelReplaceCause::NoAccess:
        return QStringLiteral("нет прав на запись в папку программы");
    default:
        // The system's own text is preferred; the fixed phrase stands in when it is empty.
        return failure.Detail.isEmpty() ? QStringLiteral("неизвестная ошибка") : failure.Detail;
    }
}
