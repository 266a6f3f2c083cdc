// The program's windows where a user sees them: on a real display with a window manager that
// places and frames them, read back from the X server, the pointer driven through XTEST.
#include "support/ZelXDisplay.h"
#include "support/x11/ZelXInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QRect>
#include <QStringList>

namespace {

struct TZelPeerReport
{
    QRect screen;
    QHash<QString, QRect> owners;
    QHash<QString, QRect> windows;
    QHash<QString, QString> titles;
    QList<int> rows;
    QList<QPair<int, int>> drags;
    QList<int> warehouse;
    bool done = false;
};

QRect rectAt(const QStringList &f, int first)
{
    return {f.value(first).toInt(), f.value(first + 1).toInt(), f.value(first + 2).toInt(), f.value(first + 3).toInt()};
}

// Runs the windows peer on a display of its own; skipped where there is none.
TZelPeerReport runPeer(const QString &scenario, QSize screen = QSize(2560, 1024))
{
    TZelPeerReport report;
    TZelXDisplay display;
    if (!display.Start(screen).isEmpty()) {
        ADD_FAILURE() << "the X display did not start";
        return report;
    }
    // ZEL_WINDOWS_SHOTS=<folder> keeps a screenshot of every step for a look.
    const QString shots = qEnvironmentVariable("ZEL_WINDOWS_SHOTS");
    QStringList args{scenario};
    if (!shots.isEmpty())
        args << QDir(shots).filePath(scenario);
    const QString out = display.Run(QStringLiteral(ZEL_WINDOWS_PEER), args, 180000);
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString kind = f.value(0);
        if (kind == QLatin1String("SCREEN"))
            report.screen = rectAt(f, 1);
        else if (kind == QLatin1String("OWNER"))
            report.owners.insert(f.value(1), rectAt(f, 2));
        else if (kind == QLatin1String("WINDOW")) {
            report.windows.insert(f.value(1), rectAt(f, 2));
            report.titles.insert(f.value(1), f.mid(6).join(QLatin1Char(' ')));
        } else if (kind == QLatin1String("ROWS"))
            report.rows = {f.value(1).toInt(), f.value(2).toInt()};
        else if (kind == QLatin1String("DRAG"))
            report.drags.append({f.value(1).toInt(), f.value(2).toInt()});
        else if (kind == QLatin1String("WAREHOUSE"))
            for (int i = 1; i < f.size(); ++i)
                report.warehouse << f[i].toInt();
        else if (kind == QLatin1String("DONE"))
            report.done = true;
        else if (kind == QLatin1String("FAILED"))
            ADD_FAILURE() << line.toStdString();
    }
    EXPECT_TRUE(report.done) << out.toStdString();
    return report;
}

// Why the windows cannot be had on a real display here; empty when they can.
std::string unavailable()
{
    // The windows peer drives the pointer through XTEST.
    if (const QString why = TZelXInput::Unavailable(); !why.isEmpty())
        return why.toStdString();
    return TZelXDisplay::Unavailable().toStdString();
}

} // namespace

// The main window stands on the right half of a wide screen, the project manager over it. Each
// dialog and box opens centred over the window it belongs to, whole on the screen, never at the
// screen's corner or its centre (the other program's side).
TEST(ZelWindowsOnScreen, EachDialogOpensOverItsOwnWindow)
{
    if (const std::string why = unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const TZelPeerReport r = runPeer(QStringLiteral("dialogs"));
    ASSERT_TRUE(r.owners.contains(QStringLiteral("main")) && r.owners.contains(QStringLiteral("prjmgr")));
    const struct
    {
        const char *label;
        const char *owner;
        const char *title;
    } cases[] = {
        {"description", "main", "Описание"},
        {"status", "prjmgr", "Выберите редакцию"},
        {"blank", "main", "Выбор бланка"},
        {"search", "prjmgr", "Поиск"},
        {"refusal", "prjmgr", "Объект уже редактируется"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString label = QString::fromLatin1(c.label);
        ASSERT_TRUE(r.windows.contains(label)) << "never shown";
        EXPECT_TRUE(r.titles.value(label).contains(QString::fromUtf8(c.title))) << r.titles.value(label).toStdString();
        const QRect window = r.windows.value(label);
        const QRect over = r.owners.value(QString::fromLatin1(c.owner));
        EXPECT_TRUE(r.screen.contains(window));
        // Centred on the owner's frame, within what a frame's border may shift.
        EXPECT_LE(std::abs(window.center().x() - over.center().x()), 12)
            << window.x() << ',' << window.y() << ' ' << window.width() << 'x' << window.height() << " over "
            << over.x() << ',' << over.y() << ' ' << over.width() << 'x' << over.height();
        EXPECT_LE(std::abs(window.center().y() - over.center().y()), 12)
            << window.x() << ',' << window.y() << ' ' << window.width() << 'x' << window.height() << " over "
            << over.x() << ',' << over.y() << ' ' << over.width() << 'x' << over.height();
    }
}

// On a low screen (480 lines, where the window is fitted to 430) the project manager shows a
// screenful of its list above the filter, and the divider between them follows a drag made with
// the real pointer.
TEST(ZelWindowsOnScreen, TheProjectListShowsItsRowsAndItsDividerMoves)
{
    if (const std::string why = unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const TZelPeerReport r = runPeer(QStringLiteral("divider"), QSize(1280, 480));
    ASSERT_LE(r.owners.value(QStringLiteral("prjmgr")).height(), 480);
    ASSERT_EQ(r.rows.size(), 2);
    ASSERT_GE(r.rows[1], 10) << "the demo lists too few rows to tell";
    EXPECT_GE(r.rows[0], 8) << "rows shown of " << r.rows[1];
    ASSERT_EQ(r.drags.size(), 3);
    for (const auto &[dy, moved] : r.drags)
        EXPECT_NEAR(moved, dy, 2) << "dragged by " << dy;
}

// At its first size the project manager's warehouse tab shows the cells, every figure and the
// price beside a list still in sight.
TEST(ZelWindowsOnScreen, TheWarehouseTabShowsAllItsColumnsAtTheFirstSize)
{
    if (const std::string why = unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const TZelPeerReport r = runPeer(QStringLiteral("warehouse"));
    ASSERT_EQ(r.warehouse.size(), 5);
    const int rows = r.warehouse[0], columns = r.warehouse[1], tree = r.warehouse[2], list = r.warehouse[3],
              window = r.warehouse[4];
    ASSERT_GT(rows, 0);
    EXPECT_LE(columns, tree) << "the window is " << window << " wide";
    EXPECT_GE(list, window / 4);
}
