// The folders are layers: a source file includes its own folder and the folders below it, never
// one above (a lower layer that must reach up offers a hook instead).
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// From the bottom up; each entry may include itself and everything before it.
const QStringList Subsystems = {QStringLiteral("sdk"),  QStringLiteral("foundation"), QStringLiteral("kernel"),
                                QStringLiteral("document"), QStringLiteral("data"),   QStringLiteral("plugins"),
                                QStringLiteral("workspace")};
// The folders beside the subsystems, each on the subsystems up to the one named (what it links):
// the schema scripts with the demo data, the programs and the tools. None is included by a
// subsystem, nor by another of them.
const QList<QPair<QString, QString>> Beside = {
    {QStringLiteral("database"), QStringLiteral("data")},      {QStringLiteral("orva"), QStringLiteral("workspace")},
    {QStringLiteral("updater"), QStringLiteral("kernel")},     {QStringLiteral("replacer"), QStringLiteral("foundation")},
    {QStringLiteral("tools"), QStringLiteral("document")}};
// The tests and the benchmarks may include every folder; nothing includes them.
const QStringList OnTop = {QStringLiteral("tests"), QStringLiteral("bench")};
// The window families of the workspace, each built only on those before it.
const QStringList WorkspaceFamilies = {QStringLiteral("base"),   QStringLiteral("filter"), QStringLiteral("cards"),
                                       QStringLiteral("search"), QStringLiteral("prjmgr"), QStringLiteral("tabs"),
                                       QStringLiteral("commands"), QStringLiteral("ribbon")};

QStringList upTo(const QStringList &order, const QString &folder)
{
    return order.mid(0, order.indexOf(folder) + 1);
}

// The folders the build adds (add_subdirectory in the top CMakeLists) that hold sources.
QStringList sourceFolders()
{
    QFile list(QStringLiteral(ZEL_SOURCE_DIR "/CMakeLists.txt"));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression added(QStringLiteral(R"(^\s*add_subdirectory\(([a-z]+))"), QRegularExpression::MultilineOption);
    QStringList folders;
    for (auto m = added.globalMatch(QString::fromUtf8(list.readAll())); m.hasNext();) {
        const QString folder = m.next().captured(1);
        QDirIterator it(QStringLiteral(ZEL_SOURCE_DIR "/") + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

// The includes of the folder's sources that name one of the known folders other than allowed.
QStringList strayIncludes(const QString &folder, const QStringList &known, const QStringList &allowed, const QString &prefix)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([a-z]+)/([a-z]+/)?)re"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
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
            if (known.contains(target) && target != folder && !allowed.contains(target))
                found << path.mid(int(qstrlen(ZEL_SOURCE_DIR)) + 1) + QStringLiteral(" -> ") + match.captured(0).trimmed();
        }
    }
    return found;
}

} // namespace

TEST(Layering, NoSubsystemIncludesOneAboveIt)
{
    const QStringList known = sourceFolders();
    for (const QString &folder : Subsystems)
        EXPECT_EQ(strayIncludes(folder, known, upTo(Subsystems, folder), QString()), QStringList()) << folder.toStdString();
}

TEST(Layering, TheFoldersBesideTheSubsystemsStandOnWhatTheyLink)
{
    const QStringList known = sourceFolders();
    for (const auto &[folder, top] : Beside)
        EXPECT_EQ(strayIncludes(folder, known, upTo(Subsystems, top), QString()), QStringList()) << folder.toStdString();
}

TEST(Layering, EveryFolderWithSourcesHasItsPlace)
{
    const QStringList known = sourceFolders();
    ASSERT_TRUE(known.contains(QStringLiteral("workspace")) && known.contains(QStringLiteral("tests")));
    for (const QString &folder : known) {
        bool placed = Subsystems.contains(folder) || OnTop.contains(folder);
        for (const auto &beside : Beside)
            placed = placed || beside.first == folder;
        EXPECT_TRUE(placed) << folder.toStdString() << " is in no layer";
    }
}

TEST(Layering, EveryWorkspaceFamilyUsesOnlyThoseBeforeIt)
{
    for (const QString &family : WorkspaceFamilies)
        EXPECT_EQ(strayIncludes(family, WorkspaceFamilies, upTo(WorkspaceFamilies, family), QStringLiteral("workspace/")),
                  QStringList())
            << family.toStdString();
}

TEST(Layering, TheCheckSeesAnUpwardInclude)
{
    // The plug-in host is above the document engine: were it below, its includes would show.
    const QStringList swapped = {QStringLiteral("sdk"), QStringLiteral("foundation"), QStringLiteral("kernel"),
                                 QStringLiteral("plugins"), QStringLiteral("document"), QStringLiteral("data")};
    EXPECT_FALSE(strayIncludes(QStringLiteral("plugins"), swapped, upTo(swapped, QStringLiteral("plugins")), QString()).isEmpty());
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
