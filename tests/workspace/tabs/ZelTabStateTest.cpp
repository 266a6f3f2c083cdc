/*
 * Pins down the text, colour and save choices that the workspace tab functions derive from a
 * document's state. The caption and colour tests run tables of cases through a shared builder,
 * while the strip text test changes one record step by step. The save test passes plain numbers
 * instead of a record. Failure messages carry the case's inputs, since the cases of a table share
 * one assertion.
 */
#include "workspace/tabs/ZelTabState.h"

#include <gtest/gtest.h>

namespace {

// Status, actual version and lock fields keep the defaults of TZelTabData, so a test that depends
// on them must set them itself.
TZelTabData tab(const QString &id, const QString &name, int version = 1, int revision = 0)
{
    TZelTabData data;
    data.DocID = id;
    data.DocName = name;
    data.Version = version;
    data.Revision = revision;
    return data;
}

} // namespace

// The limit covers the trimmed "id name" text, not the version suffix. 16 + space + 15 is 32 and
// stays whole; 16 + space + 16 is 33, so 29 are kept and "..." brings it back to 32.
TEST(ZelTabState, CaptionKeepsThirtyTwoCodePointsAndCutsLongerOnesToTwentyNine)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA7"); // one code point, two UTF-16 units
    const struct
    {
        TZelTabData data;
        QString caption;
    } cases[] = {
        {tab(QStringLiteral("АБВГ.001"), QStringLiteral("Вал"), 2, 3), QStringLiteral("АБВГ.001 Вал (v. 2.3)")},
        {tab(QString(16, QChar(u'Д')), QString(15, QChar(u'я'))), QString(16, QChar(u'Д')) + ' ' + QString(15, QChar(u'я')) + " (v. 1.0)"},
        {tab(QString(16, QChar(u'Д')), QString(16, QChar(u'я'))),
         QString(16, QChar(u'Д')) + ' ' + QString(12, QChar(u'я')) + "... (v. 1.0)"},
        // Counted and cut by code points: 32 emoji stay whole, 33 keep 29.
        {tab(emoji.repeated(32), QString()), emoji.repeated(32) + " (v. 1.0)"},
        {tab(emoji.repeated(33), QString()), emoji.repeated(29) + "... (v. 1.0)"},
        {tab(QStringLiteral("  Д-1"), QStringLiteral(" "), 0, 0), QStringLiteral("Д-1 (v. 0.0)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZelTabCaption(c.data), c.caption) << qPrintable(c.data.DocID);
}

// Green needs both numbers to match: 1.1 and 0.2 against an actual 1.2 each give white. Status
// matching is case-sensitive, and an unmatched or empty status falls back to yellow.
TEST(ZelTabState, StripColourFollowsTheStatusAndGreenOnlyForTheActualRevision)
{
    const struct
    {
        QString status;
        int version, revision, actualVersion, actualRevision;
        TZelLockCaptionType type;
    } cases[] = {
        {QStringLiteral("В разработке"), 1, 0, 1, 0, lcYellow},
        {QStringLiteral("Действует"), 1, 2, 1, 2, lcGreen},
        {QStringLiteral("Действует"), 1, 1, 1, 2, lcWhite},
        {QStringLiteral("Действует"), 0, 2, 1, 2, lcWhite},
        {QStringLiteral("Архив"), 1, 0, 1, 0, lcRed},
        {QStringLiteral("действует"), 1, 0, 1, 0, lcYellow},
        {QString(), 0, 0, 0, 0, lcYellow},
    };
    for (const auto &c : cases) {
        TZelTabData data = tab(QStringLiteral("Д"), QString(), c.version, c.revision);
        data.StatID = c.status;
        data.ActualVersion = c.actualVersion;
        data.ActualRevision = c.actualRevision;
        EXPECT_EQ(ZelTabStripType(data), c.type) << qPrintable(c.status) << c.revision;
    }
}

TEST(ZelTabState, StripTextNamesTheLockHolderOrTheSafeMode)
{
    TZelTabData data = tab(QStringLiteral("Д"), QString(), 1, 2);
    data.ActualVersion = 1;
    data.ActualRevision = 1;
    data.StatID = QStringLiteral("Действует");
    EXPECT_EQ(ZelTabStripText(data), QStringLiteral("Защищенный режим просмотра - Версия: 1.2 (Актуальная версия: "
                                                    "1.1; Статус: \"Действует\")"));
    // A non-zero holder key switches the prefix from safe mode to the lock notice; the version
    // part stays the same.
    data.LockEmpUK = 7;
    // Names come from the database: place markers in them stay as typed.
    data.LockEmpFull = QStringLiteral("Петров %1 %s");
    // Day, month, hour, minute and second all differ, so swapped fields would show up.
    data.LockTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Chained QString::arg calls would fill the %1 inside the name with a later value.
    EXPECT_EQ(ZelTabStripText(data), QStringLiteral("Редактируется пользователем \"Петров %1 %s\". Дата/время "
                                                    "блокировки: 04.03.2026 05:06:07 - Версия: 1.2 (Актуальная "
                                                    "версия: 1.1; Статус: \"Действует\")"));
}

// Rewriting needs a non-zero file equal to the last one and different from the activated one. An
// older activation does not prevent it: 5, 5, 3 still rewrites, but 5, 5, 5 needs a new revision.
TEST(ZelTabState, SaveGoesIntoTheOpenFileOnlyWhenNewestAndNeverActivated)
{
    const struct
    {
        qint64 file, last, activated;
        TZelSaveTarget target;
    } cases[] = {
        {5, 5, 0, stRewrite},     {5, 5, 3, stRewrite},     {5, 5, 5, stNewRevision},
        {3, 5, 0, stNewRevision}, {0, 0, 0, stNewRevision}, {0, 5, 0, stNewRevision},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZelSaveDecision(c.file, c.last, c.activated), c.target) << c.file << ' ' << c.last << ' ' << c.activated;
}
