/*
 * Loads the Russian texts for Qt's own widgets and checks them on a message box, a print dialog
 * and an open-file dialog. The translator has to be in place before a dialog is built, and the
 * scope object holding it takes it away when the test ends. Without the installed translation the
 * test is skipped.
 */
#include "foundation/ZelQtTranslation.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// The translation for one test; the other tests keep Qt's own texts.
struct TranslationScope
{
    TranslationScope() : translator(ZelLoadQtTranslation()) {}
    // Deleting a QTranslator also removes it from the application; after a load that gave null
    // this does nothing.
    ~TranslationScope() { delete translator; }
    QTranslator *translator;
};

QStringList texts(const QWidget &widget)
{
    QStringList found;
    for (const QPushButton *button : widget.findChildren<QPushButton *>())
        found << button->text();
    for (const QLabel *label : widget.findChildren<QLabel *>())
        found << label->text();
    return found;
}

// Loaded by file name, so the system locale (here the C locale of the test run) has no say.
TEST(ZelQtTranslation, BoxesAndDialogsOfQtSpeakRussian)
{
    TranslationScope scope;
    if (!scope.translator)
        GTEST_SKIP() << "Qt's Russian translation (Debian's qt6-translations-l10n) is not installed";

    QMessageBox box(QMessageBox::Question, "ОРВА", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The ampersand only marks the shortcut letter, so it is dropped before comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), QString::fromUtf8("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QString::fromUtf8("Отмена"));

    QPrinter printer;
    QPrintDialog print(&printer);
    EXPECT_EQ(print.windowTitle(), QString::fromUtf8("Печать"));
    EXPECT_TRUE(texts(print).contains(QString::fromUtf8("Отмена")));

    QFileDialog files;
    // A native dialog would have no Qt child widgets for texts() to find.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptOpen);
    EXPECT_TRUE(texts(files).contains(QString::fromUtf8("&Открыть"))) << texts(files).join('|').toStdString();
}

} // namespace
