/*
 * Drives a popup list that serves a line edit, with events sent by hand, and checks its search,
 * filter, paging, resizing and closing. A bench joins the two through callbacks: the popup reads
 * its filter from the edit and writes the chosen entry back. Changing the edit's text does not
 * filter by itself here, so tests call Refresh afterwards. The default popup size lives in the
 * shared ribbon style manager, outlives a bench and is therefore reset by each new one.
 */
#include "document/ZelDocHelpForm.h"
#include "foundation/ZelRibbon.h"
#include "support/ZelWindowInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace {

// A popup serving a plain edit, filtered by the edit's text.
struct TZelHelpBench
{
    // The size is set before the popup is made, because a new popup takes its size from these
    // defaults and an earlier test may have left another width there. The callbacks hold the
    // address of the bench, so it must not be moved.
    TZelHelpBench()
    {
        ZelRibbonStyleManager().SetHelpFormDefaultWidth(260);
        ZelRibbonStyleManager().SetHelpFormDefaultHeight(150);
        editor = std::make_unique<QLineEdit>();
        editor->resize(200, 24);
        editor->show();
        form = new TZelHelpForm(editor.get());
        form->OnGetFilterText = [this] { return editor->text(); };
        form->OnInputText = [this](const QString &text) { editor->insert(text); };
        // The value wins; the text is used only for entries that have no value.
        form->OnSelectItem = [this](const QString &value, const QString &text) {
            editor->setText(value.isEmpty() ? text : value);
        };
    }
    // Adds entries "Item 00", "Item 01" and so on, with empty values, inside one update.
    void fill(int count)
    {
        form->BeginUpdate();
        for (int i = 0; i < count; ++i)
            form->AddItem(QString(), QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')));
        form->EndUpdate();
    }
    void popup() { form->Popup(QPoint(10, 40), QFont(QStringLiteral("DejaVu Sans"), 9)); }
    // Sends a release without a press. That is enough for Home, End, the page keys and Escape,
    // which act on release; the arrow keys move on the press and need the key helper of the paging
    // test.
    void release(int key)
    {
        QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(form, &e);
    }
    // The button is the left one throughout; the last argument is what is still held during the
    // event, so a release passes Qt::NoButton.
    void mouse(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(at), form->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(form, &e);
    }

    std::unique_ptr<QLineEdit> editor;
    TZelHelpForm *form = nullptr; // owned by the editor
};

TEST(DocHelpForm, IndexOfFindsTheLastEqualTextIgnoringCase)
{
    TZelHelpBench b;
    b.form->AddItem(QString(), QStringLiteral("Straße"));
    b.form->AddItem(QString(), QStringLiteral("Болт"));
    b.form->AddItem(QString(), QStringLiteral("БОЛТ"));
    // Entries 1 and 2 both match, and the later one is returned.
    EXPECT_EQ(b.form->IndexOf(QStringLiteral("болт")), 2);
    // Needs full case folding, in which ß equals ss; comparing lower-case forms would miss it.
    EXPECT_EQ(b.form->IndexOf(QStringLiteral("STRASSE")), 0);
    EXPECT_EQ(b.form->IndexOf(QString()), -1);
    EXPECT_EQ(b.form->IndexOf(QStringLiteral("Гайка")), -1);
}

TEST(DocHelpForm, FilterMatchesAnywhereWithRunsOfSpacesAsOne)
{
    // A run shrinks to one space, the trailing one included: it is not trimmed, since the user may
    // be about to type the next word.
    EXPECT_EQ(ZelHelpNormalizeFilter(QStringLiteral("a   b  c ")), QStringLiteral("a b c "));
    TZelHelpBench b;
    for (const char *text : {"Сталь 45", "Лист стальной", "Алюминий", "Сталь  20", "𝔸 сталь"})
        b.form->AddItem(QString(), QString::fromUtf8(text));
    // "СТАЛ" finds four entries, in the middle of the text as well as at its start. "ь 4" shows
    // that a space counts as part of the match, and 𝔸 is a character that takes two UTF-16 units.
    struct Case
    {
        const char *typed;
        int visible;
    } cases[] = {{"", 5}, {"СТАЛ", 4}, {"ь 4", 1}, {"сталь   45", 1}, {"𝔸", 1}, {"медь", 0}};
    for (const Case &c : cases) {
        b.editor->setText(QString::fromUtf8(c.typed));
        b.form->Refresh();
        EXPECT_EQ(b.form->VisibleCount(), c.visible) << c.typed;
    }
}

TEST(DocHelpForm, PagingAndEndsOfTheList)
{
    TZelHelpBench b;
    b.fill(40);
    b.popup();
    // The number of rows depends on the font, so the checks below are written in terms of it; the
    // list must be longer than one page for them to mean anything.
    const int rows = b.form->VisibleRows();
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, 40);
    EXPECT_TRUE(b.form->ScrollBar()->isVisible());
    b.release(Qt::Key_Home);
    EXPECT_EQ(b.form->ItemIndex(), 0);
    b.release(Qt::Key_PageDown);
    // From entry 0 a page down lands on entry rows, the first one past the old view, so the list
    // has to scroll to keep it visible.
    EXPECT_EQ(b.form->ItemIndex(), rows);
    EXPECT_GE(b.form->ItemIndex(), b.form->TopIndex());
    EXPECT_LT(b.form->ItemIndex(), b.form->TopIndex() + rows);
    b.release(Qt::Key_End);
    EXPECT_EQ(b.form->ItemIndex(), 39);
    // The last page stays full: the end of the list rests at the bottom edge, with no blank rows
    // under it.
    EXPECT_EQ(b.form->TopIndex(), 40 - rows);
    b.release(Qt::Key_PageDown);
    EXPECT_EQ(b.form->ItemIndex(), 39);
    b.release(Qt::Key_PageUp);
    EXPECT_EQ(b.form->ItemIndex(), 39 - rows);
    b.release(Qt::Key_Home);
    EXPECT_EQ(b.form->ItemIndex(), 0);
    EXPECT_EQ(b.form->TopIndex(), 0);
    b.form->MoveUp();
    EXPECT_EQ(b.form->ItemIndex(), 0);
    // Keys as the system sends them, through the popup's window: a held key repeats as
    // releases and presses marked as repeated, after the system's delay and at its rate.
    auto key = [&](QEvent::Type type, int code, bool autoRepeat = false) {
        ZelSendKey(b.form, type, code, Qt::NoModifier, QString(), autoRepeat);
    };
    // Runs the event loop for the given time, so that a timer of the popup, if one were running,
    // could fire and move the selection.
    auto hold = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    // An ordinary tap of 100 ms moves one row, and nothing after it.
    key(QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(b.form->ItemIndex(), 1);
    hold(100);
    key(QEvent::KeyRelease, Qt::Key_Down);
    hold(150);
    EXPECT_EQ(b.form->ItemIndex(), 1);
    key(QEvent::KeyPress, Qt::Key_Up);
    hold(100);
    key(QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_EQ(b.form->ItemIndex(), 0);
    // Held: nothing more until the system repeats, then one row per repeated press; the
    // release stops it at once.
    key(QEvent::KeyPress, Qt::Key_Down);
    // Long enough to expose a popup that repeats by its own timer; only the repeats sent below may
    // move the selection.
    hold(300);
    EXPECT_EQ(b.form->ItemIndex(), 1);
    // Each round is a release and a press, both marked as repeated. Only the press moves, so ten
    // rounds lead from 1 to 11.
    for (int i = 0; i < 10; ++i) {
        key(QEvent::KeyRelease, Qt::Key_Down, true);
        key(QEvent::KeyPress, Qt::Key_Down, true);
        hold(5);
    }
    EXPECT_EQ(b.form->ItemIndex(), 11);
    key(QEvent::KeyRelease, Qt::Key_Down);
    hold(150);
    EXPECT_EQ(b.form->ItemIndex(), 11);
    // The wheel: towards the user moves down.
    QWheelEvent wheel(QPointF(5, 5), b.form->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A delta of -120 is one notch and moves one row, from 11 to 12.
    QApplication::sendEvent(b.form, &wheel);
    EXPECT_EQ(b.form->ItemIndex(), 12);
    b.release(Qt::Key_Escape);
    EXPECT_FALSE(b.form->isVisible());
}

TEST(DocHelpForm, GripResizesByWholeRowsAndOnlyTheWidthIsRemembered)
{
    {
        TZelHelpBench b;
        b.fill(40);
        b.popup();
        const int row = b.form->RowHeight();
        // The frame takes one pixel above and one below; what is left must be whole rows.
        EXPECT_EQ((b.form->height() - 2) % row, 0);
        const QPoint grip(b.form->width() - 3, b.form->height() - 3);
        b.mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        // The two pixels beyond two rows are less than a row and must be lost in the rounding,
        // while the width follows the pointer exactly: 260 + 60 = 320.
        b.mouse(QEvent::MouseMove, grip + QPoint(60, 2 * row + 2), Qt::LeftButton);
        b.mouse(QEvent::MouseButtonRelease, grip + QPoint(60, 2 * row + 2), Qt::NoButton);
        EXPECT_EQ(b.form->width(), 320);
        EXPECT_EQ((b.form->height() - 2) % row, 0);
        // A click picks the entry under the pointer.
        b.mouse(QEvent::MouseButtonPress, QPoint(20, 1 + row + row / 2), Qt::LeftButton);
        b.mouse(QEvent::MouseButtonRelease, QPoint(20, 1 + row + row / 2), Qt::NoButton);
        EXPECT_EQ(b.form->ItemIndex(), 1);
    }
    // The bench is gone by now, so the width is read from the shared defaults; the height stays at
    // the 150 it was set to, although the popup was dragged taller.
    EXPECT_EQ(ZelRibbonStyleManager().HelpFormDefaultWidth(), 320);
    EXPECT_EQ(ZelRibbonStyleManager().HelpFormDefaultHeight(), 150);
    QLineEdit editor;
    const auto *next = new TZelHelpForm(&editor);
    EXPECT_EQ(next->width(), 320);
    EXPECT_EQ(next->height(), 150);
}

TEST(DocHelpForm, ClosesWhenItLosesActivationAwayFromItsEditor)
{
    TZelHelpBench b;
    b.fill(3);
    b.popup();
    b.editor->setFocus();
    QEvent deactivate(QEvent::WindowDeactivate);
    // The window system may refuse the focus, and then this half cannot be tested and is passed
    // over.
    if (b.editor->hasFocus()) {
        // Back to its own editor: it stays.
        QApplication::sendEvent(b.form, &deactivate);
        EXPECT_TRUE(b.form->isVisible());
    }
    b.editor->clearFocus();
    QApplication::sendEvent(b.form, &deactivate);
    EXPECT_FALSE(b.form->isVisible());
    // Activated while it shows nothing, it hands the focus back and closes.
    b.popup();
    // No entry matches, so Refresh hides the popup; it is then shown by force to reach the state
    // of being active with nothing to show.
    b.editor->setText(QStringLiteral("nothing like it"));
    b.form->Refresh();
    EXPECT_FALSE(b.form->isVisible());
    b.form->show();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(b.form, &activate);
    EXPECT_FALSE(b.form->isVisible());
}

TEST(DocHelpForm, DoubleClickPutsTheTextWhenTheValueIsEmpty)
{
    TZelHelpBench b;
    b.form->AddItem(QStringLiteral("V1"), QStringLiteral("With value"));
    b.form->AddItem(QString(), QStringLiteral("Text only"));
    b.popup();
    const int row = b.form->RowHeight();
    // The release on the second row comes first, as in a real double click, where the first click
    // ends before the second begins.
    b.mouse(QEvent::MouseButtonRelease, QPoint(20, 1 + row + 2), Qt::NoButton);
    b.mouse(QEvent::MouseButtonDblClick, QPoint(20, 1 + row + 2), Qt::LeftButton);
    EXPECT_EQ(b.editor->text(), QStringLiteral("Text only"));
    EXPECT_FALSE(b.form->isVisible());
}

} // namespace
