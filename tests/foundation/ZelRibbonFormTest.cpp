/*
 * Exercises ribbon windows, the main form's action registry and the interface view of a window,
 * which share a process-wide style manager and main-form pointer. Windows built through Create get
 * their style once the constructor chain has run, then follow later changes of the global manager.
 * Tests that touch that manager use a fixture that trims it back afterwards, while the registry
 * tests count on a dying main form to clear the global pointer, since they begin from none. In the
 * modal tests an onExec callback plays the user while ShowModal runs, and the result it leaves
 * decides what the caller gets.
 */
#include "foundation/ZelRibbon.h"
#include "foundation/ZelException.h"
#include "foundation/ZelShortCut.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace {

// Puts the global manager back as it was: the built-in style alone and active.
class GlobalStyles : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Style 0 becomes active before anything is deleted, so the active index does not point
        // past the shrinking list. Removal runs from the end back to the count taken at the start.
        // Colours changed inside a remaining style are not undone here.
        TZelRibbonStyleManager &m = ZelRibbonStyleManager();
        m.SetActiveStyle(0);
        while (m.Styles().Count() > baseCount)
            m.Styles().Delete(m.Styles().Count() - 1);
    }
    TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
    // Read while the fixture object is built, which googletest does anew for each test, so it is
    // the count before the test body loads anything.
    int baseCount = ZelRibbonStyleManager().Styles().Count();
};

QColor windowColour(const QWidget &w)
{
    return w.palette().color(QPalette::Window);
}

class TCountingMainForm : public TZelRibbonMainForm
{
public:
    using TZelRibbonMainForm::TZelRibbonMainForm;
    void ActionExecute(QAction *sender) override
    {
        // Recorded before the throw, so a failing action still shows up in the list.
        executed.append(sender->objectName());
        if (sender->objectName() == QLatin1String("ActFails"))
            throw TZelException(QStringLiteral("Сбой"));
    }
    QStringList executed;
};

// A window whose constructor adds a child after the base constructor ran.
class TLabelledForm : public TZelRibbonForm
{
public:
    TLabelledForm() { label = new QLabel(QStringLiteral("x"), this); }
    void ApplyStyle() override
    {
        TZelRibbonForm::ApplyStyle();
        ++applied;
    }
    // Owned by the window through Qt's parent link, so the raw pointer must not be deleted
    // separately.
    QLabel *label;
    int applied = 0;
};

} // namespace

TEST_F(GlobalStyles, WindowsFollowEveryStyleSwitch)
{
    QTemporaryDir dir;
    QFile file(QDir(dir.path()).filePath("Night.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Colour text holds blue, green, red from the high byte down: $402010 is blue 0x40, green
    // 0x20, red 0x10, which is why the windows below are expected to show QColor(0x10, 0x20,
    // 0x40).
    file.write("<Style><Application><Color Value=\"$402010\"/><Font Size=\"15\" Color=\"$FFFFFF\"/></Application></Style>");
    file.close();
    manager.LoadStylesFrom(dir.path());
    const int night = manager.IndexOfStyle("night");
    // A failed lookup gives a negative index and 0 is the built-in style, so only a value above 0
    // proves that the file was loaded.
    ASSERT_GT(night, 0);

    std::unique_ptr<TZelRibbonForm> before(TZelRibbonForm::Create<TZelRibbonForm>());
    std::unique_ptr<TZelRibbonMainForm> other(TZelRibbonForm::Create<TZelRibbonMainForm>());
    EXPECT_EQ(windowColour(*before), QColor(222, 235, 248));

    // Both open windows must change during this call: neither is shown and no events are processed
    // before the checks. The main form is included because it has to follow styles like a plain
    // window.
    manager.SetActiveStyle(night);
    for (QWidget *w : {static_cast<QWidget *>(before.get()), static_cast<QWidget *>(other.get())}) {
        EXPECT_EQ(windowColour(*w), QColor(0x10, 0x20, 0x40));
        EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(w->font().pointSize(), 15);
    }
    // A window created after the switch has missed the notification, so it must pick up the active
    // style by itself.
    std::unique_ptr<TZelRibbonForm> after(TZelRibbonForm::Create<TZelRibbonForm>());
    EXPECT_EQ(windowColour(*after), QColor(0x10, 0x20, 0x40));

    manager.SetActiveStyle(0);
    EXPECT_EQ(windowColour(*before), QColor(222, 235, 248));
    EXPECT_EQ(windowColour(*after), QColor(222, 235, 248));
}

TEST_F(GlobalStyles, StyleIsAppliedAfterTheWholeConstructorChain)
{
    std::unique_ptr<TLabelledForm> made(TZelRibbonForm::Create<TLabelledForm>());
    EXPECT_EQ(made->applied, 1);
    // The label was added after the base constructor, so its colour shows that the style reached
    // children created later in the chain.
    EXPECT_EQ(made->label->palette().color(QPalette::Window), QColor(222, 235, 248));

    // A window made with new is styled once when it is polished.
    std::unique_ptr<TLabelledForm> plain(new TLabelledForm);
    EXPECT_EQ(plain->applied, 0);
    plain->ensurePolished();
    EXPECT_EQ(plain->applied, 1);
    plain->ensurePolished();
    EXPECT_EQ(plain->applied, 1);
}

TEST_F(GlobalStyles, FreedWindowIsNoLongerTold)
{
    auto *form = TZelRibbonForm::Create<TLabelledForm>();
    delete form;
    // Changing the active style notifies the attached windows, and a deleted one still on the list
    // would be called through a dangling pointer. The second call puts the built-in colour back,
    // because TearDown restores just the list and the active index.
    manager.Styles().Item(0)->App().SetColor(ZelRGB(1, 2, 3));
    manager.Styles().Item(0)->App().SetColor(ZelRGB(222, 235, 248));
    SUCCEED();
}

TEST(ZelRibbonRegistry, NoMainFormMeansNotAllowed)
{
    ASSERT_EQ(ZelApplicationMainForm(), nullptr);
    EXPECT_EQ(FindAction("ActDocumentLock"), nullptr);
    EXPECT_FALSE(IsActionEnabled("ActDocumentLock"));

    QWidget plain;
    SetZelApplicationMainForm(&plain);
    EXPECT_EQ(FindAction("ActDocumentLock"), nullptr) << "a main form of another class has no registry";
    // The pointer is global and the widget is a local, so it has to be cleared before the widget
    // goes out of scope.
    SetZelApplicationMainForm(nullptr);
}

TEST(ZelRibbonRegistry, AddActionRegistersOnceAndFindsInAnyCase)
{
    auto main = std::unique_ptr<TCountingMainForm>(TZelRibbonForm::Create<TCountingMainForm>());
    EXPECT_EQ(main->objectName(), "MainForm");
    EXPECT_EQ(ZelApplicationMainForm(), main.get());
    EXPECT_TRUE(main->ActionList().isEmpty());

    QAction *first = main->AddAction("ActDocumentLock", "Блокировать", "Doc", "Ctrl+S");
    // A repeated name returns the existing action and drops the new arguments: the text checked
    // below is still that of the first call.
    QAction *second = main->AddAction("ActDocumentLock", "Другое", "", "");
    EXPECT_EQ(first, second);
    ASSERT_EQ(main->ActionList().size(), 1);
    EXPECT_EQ(first->text(), "Блокировать");
    EXPECT_EQ(first->toolTip(), first->text());
    EXPECT_EQ(ZelActionCategory(first), "Doc");
    EXPECT_EQ(first->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(first->isVisible());

    EXPECT_EQ(FindAction("actdocumentlock"), first);
    EXPECT_TRUE(IsActionEnabled("ACTDOCUMENTLOCK"));
    EXPECT_EQ(FindAction("ActMissing"), nullptr);

    QAction *plain = main->AddAction("ActEmployees", "Сотрудники", "", "");
    EXPECT_TRUE(plain->shortcut().isEmpty());
    // Disabling does not unregister: FindAction still returns the action while IsActionEnabled
    // turns false.
    plain->setEnabled(false);
    EXPECT_EQ(FindAction("ActEmployees"), plain);
    EXPECT_FALSE(IsActionEnabled("ActEmployees"));

    main.reset();
    EXPECT_EQ(ZelApplicationMainForm(), nullptr);
    EXPECT_FALSE(IsActionEnabled("ActDocumentLock"));
}

TEST(ZelRibbonRegistry, InvalidNamesAreRefused)
{
    auto main = std::unique_ptr<TZelRibbonMainForm>(TZelRibbonForm::Create<TZelRibbonMainForm>());
    // In turn: empty, a leading digit, a space, a hyphen, and letters outside the Latin alphabet.
    // A leading underscore is accepted.
    for (const char *name : {"", "1Act", "Act Doc", "Act-Doc", "Акт"})
        EXPECT_THROW(main->AddAction(name, "x", "", ""), TZelException) << name;
    EXPECT_NO_THROW(main->AddAction("_Act1", "x", "", ""));
}

TEST(ZelRibbonRegistry, TriggeringRunsActionExecuteAndShowsItsFailure)
{
    TZelFakeUiScope ui;
    auto main = std::unique_ptr<TCountingMainForm>(TZelRibbonForm::Create<TCountingMainForm>());
    main->AddAction("ActOk", "ok", "", "")->trigger();
    // The exception from ActionExecute must not escape trigger(), since it would pass through Qt's
    // signal code. It ends as one message box carrying the exception's text.
    main->AddAction("ActFails", "fails", "", "")->trigger();
    EXPECT_EQ(main->executed, QStringList({"ActOk", "ActFails"}));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, "Сбой");
}

TEST(ZelRibbonRegistry, SecondMainFormDoesNotTakeThePlace)
{
    auto first = std::unique_ptr<TZelRibbonMainForm>(TZelRibbonForm::Create<TZelRibbonMainForm>());
    auto second = std::unique_ptr<TZelRibbonMainForm>(TZelRibbonForm::Create<TZelRibbonMainForm>());
    EXPECT_EQ(ZelApplicationMainForm(), first.get());
    // Destroying a main form may clear the global pointer only if it points to that form;
    // otherwise the first one would be lost here.
    second.reset();
    EXPECT_EQ(ZelApplicationMainForm(), first.get());
}

TEST(ZelRibbonForm, ShowModalReturnsTheModalResult)
{
    TZelFakeUiScope ui;
    std::unique_ptr<TZelRibbonForm> form(TZelRibbonForm::Create<TZelRibbonForm>());
    ui->onExec = [&](QDialog *d) {
        EXPECT_EQ(d, form.get());
        form->SetModalResult(mrYes);
        return d->result();
    };
    EXPECT_EQ(form->ShowModal(), mrYes);
    EXPECT_EQ(form->ModalResult(), mrYes);
    ui->onExec = [&](QDialog *d) {
        // Rejecting has to be reported as mrCancel, and the mrYes left by the previous run must
        // not come back.
        form->reject();
        return d->result();
    };
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST(ZelRibbonForm, PluginViewReadsAndSetsTheWindow)
{
    TZelFakeUiScope ui;
    std::unique_ptr<TZelRibbonForm> form(TZelRibbonForm::Create<TZelRibbonForm>());
    IZelRibbonForm *view = form->RibbonFormInterface();
    void *queried = nullptr;
    ASSERT_EQ(view->QueryInterface(IZelRibbonForm::IID, &queried), ZEL_S_OK);
    // Declared after the window and kept through form.reset(), so the last check calls into a view
    // whose window is gone.
    TZelInterfacePtr<IZelRibbonForm> held = TZelInterfacePtr<IZelRibbonForm>::Adopt(static_cast<IZelRibbonForm *>(queried));

    TZelVariant text = ZelVariantText(QStringLiteral("Карточка"));
    EXPECT_EQ(held->SetCaption(text), ZEL_S_OK);
    // The caller clears the variant it made, and further down also the text that GetCaption handed
    // out.
    ZelVariantClear(text);
    TZelText caption = ZelTextEmpty();
    EXPECT_EQ(held->GetCaption(&caption), ZEL_S_OK);
    EXPECT_EQ(ZelTextToQString(caption), "Карточка");
    ZelTextClear(caption);

    // Four separate setters must add up to one geometry: left 12, top 34, width 320 and height 200
    // give QRect(12, 34, 320, 200).
    held->SetLeft(ZelVariantInt32(12));
    held->SetTop(ZelVariantInt32(34));
    held->SetWidth(ZelVariantInt32(320));
    held->SetHeight(ZelVariantInt32(200));
    held->SetPosition(ZelVariantInt32(poOwnerFormCenter));
    EXPECT_EQ(form->geometry(), QRect(12, 34, 320, 200));
    TZelVariant v = ZelVariantEmpty();
    held->GetPosition(&v);
    EXPECT_EQ(v.Int32, poOwnerFormCenter);
    held->GetWidth(&v);
    EXPECT_EQ(v.Int32, 320);

    ui->onExec = [&](QDialog *d) {
        form->SetModalResult(mrOk);
        return d->result();
    };
    held->ShowModal(&v);
    EXPECT_EQ(v.Int32, mrOk);
    held->GetModalResult(&v);
    EXPECT_EQ(v.Int32, mrOk);

    // A reference held past the window does not keep it, and calls then fail safely.
    form.reset();
    EXPECT_EQ(held->GetWidth(&v), ZEL_E_FAIL);
}

TEST(ZelRibbonForm, EscapeDoesNotCloseAWindow)
{
    TZelFakeUiScope ui;
    std::unique_ptr<TZelRibbonForm> form(TZelRibbonForm::Create<TZelRibbonForm>());
    ui->onExec = [&](QDialog *d) {
        // QDialog by itself answers Escape with reject(), which would come back as mrCancel as in
        // ShowModalReturnsTheModalResult. Getting mrNone shows that the key press left the dialog
        // alone.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &escape);
        return d->result();
    };
    EXPECT_EQ(form->ShowModal(), mrNone);
}
