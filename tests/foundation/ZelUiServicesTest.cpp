#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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
