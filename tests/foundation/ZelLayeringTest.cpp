// The folders are layers: a source file includes its own folder and the folders below it, never
// one above (a lower layer that must reach up offers a hook instead).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// From the bottom up; each entry may include itself and everything before it.
const QStringList Subsystems = {QStringLiteral("sdk"),  QStringLiteral("foundation"), QStringLiteral("kernel"),
                                QStringLiteral("document"), QStringLiteral("data"),   QStringLiteral("plugins"),
                                QStringLiteral("workspace")};
// The window families of the workspace, each built only on those before it.
const QStringList WorkspaceFamilies = {QStringLiteral("base"),   QStringLiteral("filter"), QStringLiteral("cards"),
                                       QStringLiteral("search"), QStringLiteral("prjmgr"), QStringLiteral("tabs"),
                                       QStringLiteral("commands"), QStringLiteral("ribbon")};

QStringList upwardIncludes(const QString &folder, const QStringList &order, const QString &prefix)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([a-z]+)/([a-z]+/)?)re"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    const int level = int(order.indexOf(folder));
    QDirIterator it(QStringLiteral(ZEL_SOURCE_DIR "/") + prefix + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            QString target = match.captured(1);
            if (!prefix.isEmpty()) {
                if (target != QLatin1String("workspace") || match.captured(2).isEmpty())
                    continue;
                target = match.captured(2).chopped(1);
            }
            const int targetLevel = int(order.indexOf(target));
            if (targetLevel > level)
                found << path.mid(int(qstrlen(ZEL_SOURCE_DIR)) + 1) + QStringLiteral(" -> ") + match.captured(0).trimmed();
        }
    }
    return found;
}

} // namespace

TEST(Layering, NoSubsystemIncludesOneAboveIt)
{
    for (const QString &folder : Subsystems)
        EXPECT_EQ(upwardIncludes(folder, Subsystems, QString()), QStringList()) << folder.toStdString();
}

TEST(Layering, EveryWorkspaceFamilyUsesOnlyThoseBeforeIt)
{
    for (const QString &family : WorkspaceFamilies)
        EXPECT_EQ(upwardIncludes(family, WorkspaceFamilies, QStringLiteral("workspace/")), QStringList())
            << family.toStdString();
}

TEST(Layering, TheCheckSeesAnUpwardInclude)
{
    // The plug-in host is above the document engine: were it below, its includes would show.
    const QStringList swapped = {QStringLiteral("sdk"), QStringLiteral("foundation"), QStringLiteral("kernel"),
                                 QStringLiteral("plugins"), QStringLiteral("document"), QStringLiteral("data")};
    EXPECT_FALSE(upwardIncludes(QStringLiteral("plugins"), swapped, QString()).isEmpty());
}

TEST(Layering, TheProjectManagersTabsKnowItThroughItsHostInterfaceOnly)
{
    // The manager builds its tabs; they reach it through its small host interface.
    for (const char *tab : {"ZelPrjMgrDetails", "ZelWorkcenterTree", "ZelWarehouseTab", "ZelUnitsForm"}) {
        for (const char *suffix : {".h", ".cpp"}) {
            QFile file(QStringLiteral(ZEL_SOURCE_DIR "/workspace/prjmgr/") + QLatin1String(tab) + QLatin1String(suffix));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            EXPECT_FALSE(file.readAll().contains("workspace/prjmgr/ZelProjectManager.h")) << tab << suffix;
        }
    }
}
