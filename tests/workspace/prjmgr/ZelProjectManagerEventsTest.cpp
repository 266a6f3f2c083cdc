// The project manager's table of database events against what the schema scripts post.
#include "workspace/prjmgr/ZelProjectManager.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// Every event name the scripts under database/ post. The triggers post through ZEL_POST_ONCE,
// with a name of their own or, through ZEL_POST_ROW_CHANGE, a kind prefix ('OBJ', 'DOC') and a
// suffix of the change. A post the reading does not know lands in unread, so that a new way of
// posting fails here instead of going unchecked.
QSet<QString> postedEvents(QStringList &unread)
{
    static const QRegularExpression once(QStringLiteral(R"(EXECUTE\s+PROCEDURE\s+ZEL_POST_ONCE\s*\(\s*([^,]+),)"));
    static const QRegularExpression rowChange(QStringLiteral(R"(EXECUTE\s+PROCEDURE\s+ZEL_POST_ROW_CHANGE\s*\(\s*'(\w+)')"));
    static const QRegularExpression post(QStringLiteral(R"(\bPOST_EVENT\s+([^;]+);)"));
    static const QRegularExpression literal(QStringLiteral(R"(^'(\w+)'$)"));
    static const QRegularExpression suffixed(QStringLiteral(R"(^KIND\s*\|\|\s*'(\w+)'$)"));
    QSet<QString> events, prefixes, suffixes;
    QDirIterator it(QStringLiteral(ZEL_SOURCE_DIR "/database"), {QStringLiteral("*.sql")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            unread << file.fileName();
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = once.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1).trimmed();
            if (const auto l = literal.match(name); l.hasMatch())
                events << l.captured(1);
            else if (const auto s = suffixed.match(name); s.hasMatch())
                suffixes << s.captured(1);
            else
                unread << name;
        }
        for (auto m = rowChange.globalMatch(text); m.hasNext();)
            prefixes << m.next().captured(1);
        for (auto m = post.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1).trimmed();
            if (const auto l = literal.match(name); l.hasMatch())
                events << l.captured(1);
            else if (name != QLatin1String("EVENT_NAME")) // ZEL_POST_ONCE's own parameter
                unread << name;
        }
    }
    for (const QString &prefix : std::as_const(prefixes))
        for (const QString &suffix : std::as_const(suffixes))
            events << prefix + suffix;
    return events;
}

QSet<QString> tableEvents()
{
    QSet<QString> names;
    for (const auto &handler : TZelProjectManager::EventHandlers())
        names << QLatin1String(handler.Name);
    return names;
}

} // namespace

TEST(ProjectManagerEvents, EveryEventTheSchemaPostsIsInTheManagersTableAndNoOther)
{
    QStringList unread;
    const QSet<QString> posted = postedEvents(unread);
    EXPECT_EQ(unread, QStringList());
    // The workspace listens to DOC_EDIT and DOC_AU for its open tabs as well; every event the
    // schema posts is the project manager's, none is handled elsewhere only.
    ASSERT_FALSE(posted.isEmpty());
    for (const QString &name : posted)
        EXPECT_TRUE(tableEvents().contains(name)) << name.toStdString() << " is posted but not handled";
    for (const QString &name : tableEvents())
        EXPECT_TRUE(posted.contains(name)) << name.toStdString() << " is handled but never posted";
}

TEST(ProjectManagerEvents, EachEventHasOneEntryAndAHandler)
{
    QSet<QString> seen;
    for (const auto &handler : TZelProjectManager::EventHandlers()) {
        EXPECT_FALSE(seen.contains(QLatin1String(handler.Name))) << handler.Name;
        seen << QLatin1String(handler.Name);
        EXPECT_NE(handler.Handle, nullptr) << handler.Name;
    }
}
