#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

TEST(ZelUiServices, FakeRecordsBoxesAndAnswersFromItsQueue)
{
    TZelFakeUiScope ui;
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
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->reject();
        });
        EXPECT_EQ(real.MessageBox(nullptr, "ОРВА", "Сохранить изменения?", QMessageBox::Question, c.buttons,
                                  QMessageBox::Yes),
                  c.expected);
    }
}
