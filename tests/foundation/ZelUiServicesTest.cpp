/*
 * Checks the message boxes and the save dialog, first through a fake service that records boxes
 * and answers from a queue, then through the real service. A real box or dialog blocks its caller,
 * so those tests arm a timer first, and its handler finds the active modal widget, acts on it and
 * ends it. What the handler read is kept in locals of the test and asserted once the blocking call
 * has returned.
 */
#include "foundation/ZelQtTranslation.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

TEST(ZelUiServices, FakeRecordsBoxesAndAnswersFromItsQueue)
{
    TZelFakeUiScope ui;
    // Answers are used in order: No makes the yes/no question false, then Cancel answers the
    // second box. The error box is still recorded as the third, though no answer is left for it.
    ui->answers = {QMessageBox::No, QMessageBox::Cancel};
    EXPECT_FALSE(ZelAskYesNo(nullptr, "ОРВА", "Установить?"));
    EXPECT_EQ(ZelAskYesNoCancel(nullptr, "ОРВА", "Сохранить изменения?"), QMessageBox::Cancel);
    ZelShowError(nullptr, "ОРВА", "Ошибка");
    ASSERT_EQ(ui->boxes.size(), 3);
    EXPECT_EQ(ui->boxes[2].icon, QMessageBox::Critical);
    EXPECT_EQ(ui->boxes[1].text, QString("Сохранить изменения?"));
}

TEST(ZelUiServices, ScopeRestoresTheDefaultService)
{
    TZelUiServices *before = &ZelUi();
    {
        TZelFakeUiScope ui;
        EXPECT_NE(&ZelUi(), before);
    }
    EXPECT_EQ(dynamic_cast<TZelFakeUi *>(&ZelUi()), nullptr);
}

TEST(ZelUiServices, BoxCaptionIsTheApplicationNameUntilTheKernelSetsIt)
{
    // An empty caption means falling back to the application name. The caption outlives the test,
    // so the last line clears it again for whichever test runs next.
    ZelSetAppCaption(QString());
    EXPECT_EQ(ZelAppCaption(), QCoreApplication::applicationName());
    ZelSetAppCaption(QStringLiteral("ОРВА"));
    EXPECT_EQ(ZelAppCaption(), QStringLiteral("ОРВА"));
    ZelSetAppCaption(QString());
}

// A real box ended without an answer (as a termination signal ends it) gives the answer that
// changes nothing, never the default button.
TEST(ZelUiServices, ABoxEndedWithoutAnAnswerGivesTheAnswerThatChangesNothing)
{
    struct Case
    {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton expected;
    } cases[] = {
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {QMessageBox::Ok, QMessageBox::Ok},
    };
    TZelUiServices real;
    for (const Case &c : cases) {
        // Queued before the call because MessageBox blocks; the zero timer fires inside the box's
        // own event loop. Rejecting it ends the box with no button clicked.
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->reject();
        });
        // Yes is passed as the default in each case, so returning the default would fail all
        // three.
        EXPECT_EQ(real.MessageBox(nullptr, "ОРВА", "Сохранить изменения?", QMessageBox::Question, c.buttons,
                                  QMessageBox::Yes),
                  c.expected);
    }
}

namespace {

// Qt's Russian texts for one test; the other tests keep Qt's own.
struct TZelRussianQtScope
{
    // Holds null when no translation could be loaded, and deleting null is harmless. Deleting a
    // real QTranslator also removes it from the application, so the texts revert when the scope
    // ends.
    TZelRussianQtScope() : translator(ZelLoadQtTranslation()) {}
    ~TZelRussianQtScope() { delete translator; }
    QTranslator *translator;
};

// Sends each character as a press and a release with key code 0, so the widget takes it from the
// event's text, then sends Return to accept. sendEvent delivers at once, so the whole text is in
// place before Return arrives.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &key);
        }
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent enter(type, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
    }
}

// Looks for ASCII letters only: digits, punctuation and Cyrillic pass.
bool hasLatin(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128 && c.isLetter(); });
}

} // namespace

TEST(ZelFileDialogs, SizesAreWrittenInRussianUnits)
{
    // Units step by 1024 and fractions use a comma: 1536 / 1024 gives 1,5 КБ. The last size is
    // widened to qint64 first, since 3 << 30 doesn't fit a 32-bit int.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "0 Б"}, {512, "512 Б"}, {1536, "1,5 КБ"}, {5 << 20, "5,0 МБ"}, {qint64(3) << 30, "3,0 ГБ"}};
    for (const auto &c : cases)
        EXPECT_EQ(ZelFileSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// The type and date columns are wide enough for their texts: nothing of a date or of a Russian
// type name is cut.
TEST(ZelFileDialogs, TheTypeAndDateColumnsShowTheirTextsWhole)
{
    TZelRussianQtScope scope;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Чертежи")));
    for (const char *name : {"a.xlsx", "b.zip", "c.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QMap<int, QPair<int, int>> columns; // column: section width, width its texts need
    QTimer poll;
    QDeadlineTimer deadline(10000);
    int settled = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *view = dialog ? dialog->findChild<QTreeView *>() : nullptr;
        // Four rows are the folder and three files. After ten seconds a view with fewer rows is
        // accepted too, so the dialog gets closed and the checks can report.
        if (!view || (view->model()->rowCount(view->rootIndex()) < 4 && !deadline.hasExpired()))
            return;
        // The first nine ready ticks only wait; the tenth, some 200 ms on at 20 ms each, measures.
        if (++settled < 10) // the rows are in: their widths follow within the next turns
            return;
        poll.stop();
        // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, hence the
        // base pointer.
        const QAbstractItemView *rows = view;
        for (int column : {2, 3})
            columns[column] = {view->header()->sectionSize(column), rows->sizeHintForColumn(column)};
        dialog->reject();
    });
    poll.start(20);
    TZelUiServices real;
    real.SaveFileName(nullptr, QStringLiteral("Экспорт"), dir.path(), QStringLiteral("Все файлы (*)"));
    ASSERT_EQ(columns.size(), 2);
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // A positive hint proves there was text to measure; otherwise the width comparison would
        // pass for an empty column.
        EXPECT_GT(it.value().second, 0) << it.key();
        EXPECT_GE(it.value().first, it.value().second) << "column " << it.key();
    }
}

// The save dialog as the user sees it: every text of its own in Russian, the folder's entries with
// Russian types and the system's date format; the name typed in it comes back.
TEST(ZelFileDialogs, TheSaveDialogSpeaksRussianAndTakesTheTypedName)
{
    TZelRussianQtScope scope;
    if (!scope.translator)
        GTEST_SKIP() << "Qt's Russian translation (Debian's qt6-translations-l10n) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Чертежи")));
    {
        QFile book(dir.filePath(QStringLiteral("a.xlsx")));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write("x");
    }
    const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6, 7));
    {
        QFile book(dir.filePath(QStringLiteral("a.xlsx")));
        // ReadWrite keeps the content, whereas WriteOnly alone would truncate the file and lose
        // the one byte the size check expects.
        ASSERT_TRUE(book.open(QIODevice::ReadWrite));
        ASSERT_TRUE(book.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    QStringList texts;
    QMap<QString, QStringList> rows;
    QStringList filters;
    QTimer poll;
    QDeadlineTimer deadline(10000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *view = dialog ? dialog->findChild<QTreeView *>() : nullptr;
        if (!view || (view->model()->rowCount(view->rootIndex()) < 2 && !deadline.hasExpired()))
            return;
        poll.stop();
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            texts << button->text() << button->toolTip();
        for (const QAction *action : dialog->findChildren<QAction *>())
            texts << action->text();
        for (int column = 0; column < view->model()->columnCount(); ++column)
            texts << view->model()->headerData(column, Qt::Horizontal).toString();
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            QStringList cells;
            for (int column = 0; column < view->model()->columnCount(); ++column)
                cells << view->model()->index(row, column, view->rootIndex()).data().toString();
            // Keyed by name; the stored list has lost that first cell, so index 0 is the size, 1
            // the type and 2 the date.
            rows.insert(cells.takeFirst(), cells);
        }
        // Filters are kept apart from the other texts because they hold Latin letters, which the
        // check below forbids.
        if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < types->count(); ++i)
                filters << types->itemText(i);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // With no field to type in, rejecting the dialog is what lets SaveFileName return.
        if (!name) {
            dialog->reject();
            return;
        }
        name->setFocus();
        typeInto(name, QStringLiteral("итог"));
    });
    poll.start(20);
    TZelUiServices real;
    const QString chosen =
        real.SaveFileName(nullptr, QStringLiteral("Экспорт"), dir.path(), QStringLiteral("Книга Excel (*.xlsx)"));

    // The name comes back as typed, with no .xlsx added from the filter.
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("итог")));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Книга Excel (*.xlsx)")});
    // Widgets without a text or tooltip left empty strings. Dropping them first makes the next
    // assertion prove that the loop has something to check.
    texts.removeAll(QString());
    ASSERT_FALSE(texts.isEmpty());
    for (const QString &text : texts)
        EXPECT_FALSE(hasLatin(text)) << text.toStdString();
    ASSERT_TRUE(rows.contains(QStringLiteral("Чертежи")));
    ASSERT_TRUE(rows.contains(QStringLiteral("a.xlsx")));
    const QStringList folder = rows[QStringLiteral("Чертежи")];
    // A folder shows no size. Its date is the moment the test made it, so only the pattern is
    // checked.
    EXPECT_EQ(folder.mid(0, 2), QStringList({"", "Папка"}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(folder.value(2))
                    .hasMatch())
        << folder.value(2).toStdString();
    const QStringList book = rows[QStringLiteral("a.xlsx")];
    EXPECT_EQ(book.value(0), QStringLiteral("1 Б"));
    const QString type = book.value(1);
    // One Cyrillic letter is enough, so the type name may also contain Latin words.
    EXPECT_TRUE(std::any_of(type.begin(), type.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
        << type.toStdString();
    EXPECT_EQ(book.value(2), QStringLiteral("04.03.2026 05:06:07"));
}
