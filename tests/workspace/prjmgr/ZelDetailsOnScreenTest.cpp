// The attributes tab as a user meets it: the program runs on an Xvfb display of its own under a
// window manager, the keys and the pointer go through the X server, and another connection puts
// the edited part in the bin while its value is being typed.
#include "support/ZelXDisplay.h"
#include "support/x11/ZelXInput.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

namespace {

std::string unavailable()
{
    if (const QString why = TZelXInput::Unavailable(); !why.isEmpty())
        return why.toStdString();
    return TZelXDisplay::Unavailable().toStdString();
}

} // namespace

// "66" typed for the part's mass stays in the open editor when another user puts the part in
// the bin and its row leaves the list; Enter then shows the refusal on screen, stores nothing on
// the part, closes the editor and reads the tab again.
TEST(DetailsTypedOnScreen, EnterOnAPartAnotherUserPutInTheBinIsRefused)
{
    if (const std::string why = unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TZelXDisplay display;
    const QString failure = display.Start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QString out = display.Run(QStringLiteral(ZEL_DETAILS_PEER), {}, 120000);
    QHash<QString, QString> said;
    QStringList boxes;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString kind = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (kind == QLatin1String("BOX"))
            boxes << rest;
        else
            said.insert(kind, rest);
        EXPECT_NE(kind, QLatin1String("FAILED")) << line.toStdString();
    }
    ASSERT_TRUE(said.contains(QStringLiteral("DONE"))) << out.toStdString();
    EXPECT_EQ(said.value(QStringLiteral("EDITING")), QStringLiteral("1 66")) << "the editor lost what was typed\n" << out.toStdString();
    EXPECT_TRUE(said.value(QStringLiteral("LISTED")).startsWith(QLatin1String("0 "))) << "the part's row stayed listed";
    EXPECT_EQ(boxes, QStringList{QStringLiteral("1 Запись изменена или удалена другим пользователем!")});
    EXPECT_NE(said.value(QStringLiteral("STORED")), QStringLiteral("66"));
    EXPECT_EQ(said.value(QStringLiteral("EDITED")), QStringLiteral("0"));
    EXPECT_GE(said.value(QStringLiteral("LOADS")).toInt(), 1) << "the tab was not read again";
}
