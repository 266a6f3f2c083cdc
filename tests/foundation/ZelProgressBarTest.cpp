/*
 * Tests the progress, log and find windows, mostly by driving their real controls and reading back
 * state and geometry. Windows are made through TZelRibbonForm::Create and owned by a unique_ptr;
 * the layout tests call ZelAlignControls before measuring where positions depend on it. The find
 * dialog runs under TZelFakeUiScope, whose onExec callback plays the user while ShowModal is
 * running. Further tests save a window's bounds to a settings file and drive the progress window
 * through its plug-in interface.
 */
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelForms.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelProgressBar.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

TEST(ZelProgressBarForm, PositionIsClampedToTheBarsRange)
{
    std::unique_ptr<TZelProgressBarForm> form(TZelRibbonForm::Create<TZelProgressBarForm>());
    struct Case { int given, expected; };
    // Values outside 0 to 100 are pulled to the nearer end: 150 reads back as 100 and -5 as 0.
    for (const Case c : {Case{150, 100}, Case{-5, 0}, Case{42, 42}, Case{100, 100}}) {
        form->SetPosition(c.given);
        EXPECT_EQ(form->GetPosition().toInt(), c.expected) << c.given;
    }
    form->SetText(QStringLiteral("Загрузка"));
    EXPECT_EQ(form->GetText().toString(), "Загрузка");
}

TEST(ZelProgressBarForm, CancelReportsAndAHideShowCycleStartsClean)
{
    std::unique_ptr<TZelProgressBarForm> form(TZelRibbonForm::Create<TZelProgressBarForm>());
    EXPECT_FALSE(form->GetCancelVisible().toBool());
    EXPECT_FALSE(form->GetCancelled().toBool());
    int breaks = 0;
    // The cancelled flag has to be set before the handler runs, so that a handler asking the form
    // already gets true.
    form->OnBreakProgress = [&](QObject *sender) {
        EXPECT_EQ(sender, form.get());
        EXPECT_TRUE(form->Cancelled());
        ++breaks;
    };
    form->Show();
    form->SetCancelVisible(true);
    form->SetTextVisible(true);
    form->SetText(QStringLiteral("Шаг 1"));
    form->SetPosition(30);
    form->setWindowTitle(QStringLiteral("Работа"));
    EXPECT_TRUE(form->GetCancelVisible().toBool());
    form->CancelButton()->click();
    EXPECT_EQ(breaks, 1);
    EXPECT_TRUE(form->GetCancelled().toBool());

    // Hide puts back the text, position, title, both visibility settings and the cancelled flag.
    // Code that needs to know about a cancel must therefore ask before hiding, and must set the
    // window up again for the next run.
    form->Hide();
    EXPECT_FALSE(form->GetCancelled().toBool());
    EXPECT_EQ(form->GetText().toString(), "");
    EXPECT_EQ(form->GetPosition().toInt(), 0);
    EXPECT_EQ(form->windowTitle(), "");
    EXPECT_FALSE(form->GetTextVisible().toBool());
    EXPECT_FALSE(form->GetCancelVisible().toBool());
    form->Show();
    EXPECT_FALSE(form->GetCancelled().toBool());
    form->Hide();
}

TEST(ZelProgressBarForm, BlocksOtherWindowsButNotItsCancel)
{
    // A second visible window gives the modal one something to block; the test checks the modality
    // and Qt's active modal widget and does not send input to it.
    std::unique_ptr<TZelRibbonForm> other(TZelRibbonForm::Create<TZelRibbonForm>());
    other->show();
    std::unique_ptr<TZelProgressBarForm> form(TZelRibbonForm::Create<TZelProgressBarForm>());
    form->Show();
    form->SetCancelVisible(true);
    EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), form.get());
    EXPECT_TRUE(form->CancelButton()->isEnabled());
    form->Hide();
    // Hiding must also end the modal state, or the other window would stay blocked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ZelProgressBarForm, SizesItselfToItsContent)
{
    std::unique_ptr<TZelProgressBarForm> form(TZelRibbonForm::Create<TZelProgressBarForm>());
    form->SetTextVisible(true);
    QProgressBar *bar = form->Bar();
    EXPECT_EQ(bar->pos(), QPoint(10, 10));
    EXPECT_GE(bar->width(), 300);
    const int narrow = form->width();
    // Without the cancel button the form ends 10 pixels after the bar.
    EXPECT_EQ(narrow, bar->x() + bar->width() + 10);
    // QRect::bottom() is the last row inside the rectangle, so 11 is that one row plus a gap of
    // 10: a bar at y 10 and 20 high has bottom 29, and the label starts at 40.
    EXPECT_EQ(form->Label()->geometry(), QRect(10, bar->geometry().bottom() + 11, narrow - 20, form->Label()->height()));
    EXPECT_EQ(form->height(), form->Label()->geometry().bottom() + 1 + 10);

    // Showing the button widens the form by the button and a gap of 10. The button is centred on
    // the bar and may start above it: 26 high beside a bar of 20, it sits at y 7.
    form->SetCancelVisible(true);
    QPushButton *cancel = form->CancelButton();
    EXPECT_EQ(cancel->x(), bar->x() + bar->width() + 10);
    EXPECT_EQ(cancel->y(), bar->y() + (bar->height() - cancel->height()) / 2);
    EXPECT_EQ(form->width(), cancel->x() + cancel->width() + 10);
}

TEST(ZelLogForm, InformationLinesAreAppendedEachTime)
{
    std::unique_ptr<TZelLogForm> form(TZelRibbonForm::Create<TZelLogForm>());
    EXPECT_EQ(form->objectName(), "LOGFORM");
    EXPECT_EQ(form->windowTitle(), "Сообщения");
    EXPECT_EQ(form->size(), QSize(640, 480));
    EXPECT_EQ(form->InfoButton()->text(), "Информация");
    form->InfoButton()->click(); // nothing without a handler
    EXPECT_TRUE(form->TextArea()->toPlainText().isEmpty());

    form->AddLines({QStringLiteral("Сообщение")});
    // The handler appends to the list it is given, which starts empty at each click. Were it kept
    // between clicks, the second would repeat the first one's lines and the text would exceed the
    // five lines expected below.
    form->OnInformation = [&](QObject *sender, QStringList &lines) {
        EXPECT_EQ(sender, form.get());
        lines << QStringLiteral("Версия 1") << QStringLiteral("База");
    };
    form->InfoButton()->click();
    form->InfoButton()->click();
    EXPECT_EQ(form->TextArea()->toPlainText(), "Сообщение\nВерсия 1\nБаза\nВерсия 1\nБаза");
}

TEST(ZelLogForm, ButtonSitsCentredBelowTheTextArea)
{
    std::unique_ptr<TZelLogForm> form(TZelRibbonForm::Create<TZelLogForm>());
    ZelAlignControls(form.get());
    QPushButton *button = form->InfoButton();
    EXPECT_EQ(button->x(), (640 - button->width()) / 2);
    // The button ends 8 pixels above the bottom, and the text area stops 8 pixels above the
    // button: with a button 25 high, the button starts at 447 and the area is 439 high.
    EXPECT_EQ(button->geometry().bottom() + 1, 480 - 8);
    EXPECT_EQ(form->TextArea()->geometry(), QRect(0, 0, 640, button->y() - 8));
}

namespace {
// sendEvent delivers at once and leaves ownership with the caller, so the event can live on the
// stack and its effect can be checked on the next line. The widget is addressed directly and needs
// no focus.
void pressKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}
} // namespace

TEST(ZelFindForm, EmptyTextKeepsTheDialogOpen)
{
    TZelFakeUiScope ui;
    std::unique_ptr<TZelFindForm> form(TZelRibbonForm::Create<TZelFindForm>());
    EXPECT_EQ(form->windowTitle(), "Поиск");
    EXPECT_EQ(form->height(), 120);
    // Runs inside ShowModal, which is the only time the open dialog can be observed: the first
    // Return must leave its result at mrNone, the second, with text set, ends it with mrOk.
    ui->onExec = [&](QDialog *d) {
        pressKey(form->Edit(), Qt::Key_Return); // empty: a message, still open
        EXPECT_EQ(form->ModalResult(), mrNone);
        form->SetFindText(QStringLiteral("болт"));
        pressKey(form->Edit(), Qt::Key_Return);
        return d->result();
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->FindText(), "болт");
    // One box for two presses of Return: the accepted text raises no message.
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].caption, "Найти");
    EXPECT_EQ(ui->boxes[0].text, "Значение в поле не задано!");
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Information);
}

TEST(ZelFindForm, EscapeCancels)
{
    TZelFakeUiScope ui;
    std::unique_ptr<TZelFindForm> form(TZelRibbonForm::Create<TZelFindForm>());
    // Text is present, so the cancel result comes from the key and not from an empty field.
    form->SetFindText(QStringLiteral("x"));
    ui->onExec = [&](QDialog *d) {
        pressKey(form->Edit(), Qt::Key_Escape);
        return d->result();
    };
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST(ZelFindForm, LaidOutTopDown)
{
    std::unique_ptr<TZelFindForm> form(TZelRibbonForm::Create<TZelFindForm>());
    ZelAlignControls(form.get());
    QLineEdit *edit = form->Edit();
    TZelButtonPanel *panel = form->ButtonPanel();
    EXPECT_EQ(edit->x(), 10);
    EXPECT_EQ(edit->width(), form->width() - 20);
    // The panel's last row plus one is the form's height, 120, so it sits flush with the bottom
    // edge.
    EXPECT_EQ(panel->geometry().bottom() + 1, 120);
    EXPECT_EQ(panel->width(), form->width());
    EXPECT_LE(edit->geometry().bottom(), panel->y());
    // The button's right edge, again one past its last column, keeps 10 pixels from the form's
    // edge, matching the margin of the edit field.
    EXPECT_EQ(panel->GetButton(1)->geometry().right() + 1, form->width() - 10);
}

TEST(ZelLogForm, RemembersItsBoundsInTheSettingsFile)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("user.cfg");
    {
        std::unique_ptr<TZelLogForm> form(TZelRibbonForm::Create<TZelLogForm>());
        // Differs from the default size of 640 by 480, so a window that ignored the file would
        // fail below.
        form->move(40, 30);
        form->resize(500, 300);
        TZelConfigFile config;
        config.WriteForm(form.get());
        config.SaveToFile(file);
    }
    // The first form and its settings object are gone by now; a new object and a new window can
    // know the bounds only from the file.
    TZelConfigFile config;
    config.LoadFromFile(file);
    std::unique_ptr<TZelLogForm> form(TZelRibbonForm::Create<TZelLogForm>());
    config.ReadForm(form.get());
    EXPECT_EQ(form->pos(), QPoint(40, 30));
    EXPECT_EQ(form->size(), QSize(500, 300));
    // The restored size reaches the children through this layout pass, which puts the button's
    // lower edge at 292 in a window 300 high.
    ZelAlignControls(form.get());
    EXPECT_EQ(form->TextArea()->width(), 500);
    EXPECT_EQ(form->InfoButton()->geometry().bottom() + 1, 300 - 8);
}

TEST(ZelProgressBarForm, PluginViewFollowsTheWindow)
{
    std::unique_ptr<TZelProgressBarForm> form(TZelRibbonForm::Create<TZelProgressBarForm>());
    TZelInterfacePtr<IZelProgressBar> bar(form->ProgressBarInterface());
    // An out-of-range position still reports success; the clamped value shows only when it is read
    // back.
    EXPECT_EQ(bar->SetPosition(ZelVariantInt32(150)), ZEL_S_OK);
    TZelVariant v = ZelVariantEmpty();
    bar->GetPosition(&v);
    EXPECT_EQ(v.Int32, 100);
    TZelVariant text = ZelVariantText(QStringLiteral("Копирование"));
    bar->SetText(text);
    // The caller clears its own text variant right after the call, and the reading below still
    // finds the text, so the window cannot depend on the caller's variant.
    ZelVariantClear(text);
    bar->GetText(&v);
    EXPECT_EQ(ZelVariantToQVariant(v).toString(), "Копирование");
    // The text returned in v is the caller's to clear, and that has to happen before v is used for
    // the next answer.
    ZelVariantClear(v);
    bar->SetCancelVisible(ZelVariantBool(true));
    bar->GetCancelVisible(&v);
    EXPECT_TRUE(v.Boolean);
    bar->Show();
    EXPECT_TRUE(form->isVisible());
    form->CancelButton()->click();
    bar->GetCancelled(&v);
    EXPECT_TRUE(v.Boolean);
    bar->Hide();
    bar->GetCancelled(&v);
    EXPECT_FALSE(v.Boolean);
    // The interface pointer outlives the window here. Calls through it must then return a failure
    // code and not reach the destroyed form.
    form.reset();
    EXPECT_EQ(bar->Show(), ZEL_E_FAIL);
}
