// Every picture the program's sources ask for by name is in the glyph folders it ships.
#include "foundation/ZelBmpContainer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kSources = QStringLiteral(ZEL_SOURCE_DIR);
const QString kImages = QStringLiteral(ZEL_SOURCE_DIR "/assets/Images");

// The program's own sources without their comments (the plug-in kit's examples name made-up commands).
QList<QPair<QString, QString>> programSources()
{
    // The dot has to match line breaks for block comments to be removed whole; line comments stop
    // at the line end through their own character class.
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QList<QPair<QString, QString>> sources;
    for (const char *folder : {"foundation", "kernel", "document", "data", "plugins", "workspace", "orva"}) {
        QDirIterator it(QDir(kSources).filePath(QLatin1String(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The kit lies below plugins, so the recursive walk reaches it and it has to be left
            // out by path.
            if (path.contains(QLatin1String("/plugins/sdk/")))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                sources.append({QDir(kSources).relativeFilePath(path), QString::fromUtf8(file.readAll()).remove(comments)});
        }
    }
    return sources;
}

bool hasPicture(const QString &group, const QString &name)
{
    const QString file = name.endsWith(QLatin1String(".bmp")) ? name : name + QLatin1String(".bmp");
    return QFileInfo(QDir(kImages).filePath(group + QLatin1Char('/') + file)).isFile();
}

TEST(ZelPictureNames, EveryNameTheSourcesAskForHasItsPicture)
{
    const auto sources = programSources();
    // With no sources the loops below would have nothing to check, so a wrong source folder stops
    // the test here.
    ASSERT_FALSE(sources.isEmpty());
    // Commands: buttons and lists show them in both sizes.
    static const QRegularExpression command(QStringLiteral(R"re("(Act[A-Z]\w*)")re"));
    // Pictures that lists load from the 16x16 folder by file name.
    static const QRegularExpression file(QStringLiteral(R"re("(\w+\.bmp)")re"));
    // Names looked up in a group: every literal of the statement.
    static const QRegularExpression lookup(QStringLiteral(R"re(IndexOfImage\(\s*QStringLiteral\("(\w+)"\)([^;]*);)re"));
    // Run only on what follows the group name in a matched lookup, up to the semicolon, so a
    // statement choosing between two names has both checked. The raw string needs its own
    // delimiter because the pattern itself contains a bracket followed by a quote.
    static const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\("(\w+)"\))re"));

    // Names are added whether or not their picture exists, so the closing check judges the
    // patterns and not the folders.
    QSet<QString> asked;
    for (const auto &[path, text] : sources) {
        for (auto m = command.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            for (const char *group : {"24x24", "16x16"})
                EXPECT_TRUE(hasPicture(QLatin1String(group), name)) << group << " " << name.toStdString() << " (" << path.toStdString() << ")";
            asked << name;
        }
        // The pattern wants the quote directly before the word, so a literal holding a path, such
        // as "icons/a.bmp", is not taken for a name in the 16x16 folder.
        for (auto m = file.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            EXPECT_TRUE(hasPicture(QStringLiteral("16x16"), name)) << name.toStdString() << " (" << path.toStdString() << ")";
            asked << name;
        }
        for (auto m = lookup.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch call = m.next();
            // The first capture is the group and the second the rest of the statement; a lookup
            // whose group is not written as a literal does not match and is not checked.
            for (auto n = literal.globalMatch(call.captured(2)); n.hasNext();) {
                const QString name = n.next().captured(1);
                EXPECT_TRUE(hasPicture(call.captured(1), name)) << call.captured(1).toStdString() << " " << name.toStdString()
                                                                << " (" << path.toStdString() << ")";
                asked << name;
            }
        }
    }
    // The scan does find the names: the rights page's pair, a work-centre picture, a warehouse level.
    for (const char *name : {"Right", "Delete", "wcr_worcenter.bmp", "ActPrjMgrWarehouseLevel04", "ActAppsReload"})
        EXPECT_TRUE(asked.contains(QLatin1String(name))) << name;
}

TEST(ZelPictureNames, PicturesLoadWithTheirGroupsSize)
{
    TZelBitmapContainer container;
    container.SetDir(kImages);
    for (const char *group : {"16x16", "24x24"}) {
        const QString name = QLatin1String(group);
        const TZelBitmapContainerGroup *g = container.FindGroup(name);
        ASSERT_NE(g, nullptr) << group;
        int width = 0, height = 0;
        // The group's name is also its size: "24x24" sets both numbers to 24, which each picture
        // in it must then match.
        ParseSize(name, width, height);
        for (const TZelBitmapContainerItem *item : g->Items()) {
            // Stops the test on a picture that did not load, since the next line reads its size
            // through the pointer.
            ASSERT_NE(item->Bitmap(), nullptr) << item->Name().toStdString();
            EXPECT_EQ(item->Bitmap()->size(), QSize(width, height)) << group << " " << item->Name().toStdString();
        }
    }
}

} // namespace
