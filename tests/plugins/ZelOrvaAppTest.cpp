/*
 * Exercises the application object that plug-ins receive: its check window, message boxes, log,
 * progress bars and select window. Calls go through the interfaces, with variants as arguments and
 * a result code as the answer, and the windows behind them are then examined directly. No window
 * waits for a user, since the fake UI scope supplies message box answers from a queue and runs a
 * hook in place of a modal loop. Several tests are about lifetime: which calls share a window,
 * which make a new one, and which reference keeps it alive.
 */
#include "plugins/ZelOrva_.h"

#include "ZelPluginFixture.h"
#include "foundation/ZelProgressBar.h"
#include "foundation/ZelTreesExt.h"
#include "plugins/ZelDocCheckedForm.h"
#include "plugins/ZelInterfacedTrees.h"
#include "plugins/ZelSelectForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using ZelOrva_::TZelApp;

namespace {

using AppInterface = TZelPluginHostTest;

// Owned variants for the calls of a test.
struct TArgs
{
    ~TArgs()
    {
        for (TZelVariant &v : values)
            ZelVariantClear(v);
    }
    const TZelVariant *Int(int n) { return &values.emplace_back(ZelVariantInt32(n)); }
    const TZelVariant *Str(const QString &s) { return &values.emplace_back(ZelVariantText(s)); }
    // A deque keeps the addresses of earlier elements when it grows, so the five arguments of one
    // AddError call can all point into it.
    std::deque<TZelVariant> values;
};

QString TextOf(TZelVariant &v)
{
    const QString text = ZelVariantToQVariant(v).toString();
    ZelVariantClear(v);
    return text;
}

int IntOf(const TZelVariant &v)
{
    return ZelVariantToQVariant(v).toInt();
}

} // namespace

// Parts 0 to 2 have names. Values on either side, such as -1 and 3, give an empty name and not an
// error.
TEST(ZelDocCheckedForm, ErrorLineNamesThePagePart)
{
    struct Case { int part; const char *name; };
    for (const Case &c : {Case{0, "Верхний колонтитул"}, Case{1, "Таблица"}, Case{2, "Нижний колонтитул"}, Case{3, ""},
                          Case{-1, ""}}) {
        // Field and message carry %s and %d to show that they are inserted as they stand and not
        // read as format directives. In the expected text only %1 is a placeholder, filled by
        // arg().
        EXPECT_EQ(FormatError(12, c.part, -4, QStringLiteral("ПОЛЕ %s"), QStringLiteral("нет %d 𝔸")),
                  QStringLiteral("Стр.: 12; секция: \"%1\"; строка: -4; поле: \"ПОЛЕ %s\"; ошибка: \"нет %d 𝔸\"")
                      .arg(QString::fromUtf8(c.name)));
    }
}

TEST_F(AppInterface, CheckWindowViewsShareOneListThatANewEventStartsEmpty)
{
    TZelInterfacePtr<IZelApp> app(new TZelApp);
    IZelCheckForm *raw1 = nullptr, *raw2 = nullptr;
    ASSERT_EQ(app->GetCheckForm(&raw1), ZEL_S_OK);
    ASSERT_EQ(app->GetCheckForm(&raw2), ZEL_S_OK);
    auto first = TZelInterfacePtr<IZelCheckForm>::Adopt(raw1), second = TZelInterfacePtr<IZelCheckForm>::Adopt(raw2);
    EXPECT_NE(raw1, raw2);
    TArgs a;
    ASSERT_EQ(first->AddError(a.Int(1), a.Int(0), a.Int(3), a.Str(QStringLiteral("A")), a.Str(QStringLiteral("x"))), ZEL_S_OK);
    // The page number is passed as the text "2" and gets converted. Part 3 has no name, which is
    // why the section in the line expected below is empty.
    ASSERT_EQ(second->AddError(a.Str(QStringLiteral("2")), a.Int(3), a.Int(4), a.Str(QStringLiteral("B")), a.Str(QStringLiteral("y"))),
              ZEL_S_OK);
    // A text where a number is wanted fails the call and adds nothing.
    EXPECT_EQ(first->AddError(a.Str(QStringLiteral("две")), a.Int(0), a.Int(0), a.Str(QString()), a.Str(QString())), ZEL_E_FAIL);
    TZelVariant count{};
    ASSERT_EQ(first->GetCount(&count), ZEL_S_OK);
    EXPECT_EQ(IntOf(count), 2);
    ASSERT_EQ(second->GetCount(&count), ZEL_S_OK);
    EXPECT_EQ(IntOf(count), 2);
    EXPECT_EQ(static_cast<TZelApp *>(app.get())->CheckedForm()->Lines().value(1),
              QStringLiteral("Стр.: 2; секция: \"\"; строка: 4; поле: \"B\"; ошибка: \"y\""));

    int shown = 0;
    ui->onExec = [&](QDialog *dialog) {
        // Counts the window only if it is this application object's own, so showing some other
        // dialog would leave the count at 0.
        shown += dialog == static_cast<TZelApp *>(app.get())->CheckedForm() ? 1 : 0;
        return 0;
    };
    EXPECT_EQ(second->ShowModal(), ZEL_S_OK);
    EXPECT_EQ(shown, 1);
    // Cleared through one view and counted through the other, which shows again that both work on
    // the same list.
    ASSERT_EQ(second->Clear(), ZEL_S_OK);
    ASSERT_EQ(first->GetCount(&count), ZEL_S_OK);
    EXPECT_EQ(IntOf(count), 0);

    TZelDocCheckedForm *form = static_cast<TZelApp *>(app.get())->CheckedForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ошибки"));
    EXPECT_EQ(form->size(), QSize(640, 480));
    EXPECT_EQ(form->Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);

    // The first application object is still alive here, so the empty list shows that each object
    // has a check window of its own.
    TZelInterfacePtr<IZelApp> fresh(new TZelApp);
    IZelCheckForm *raw3 = nullptr;
    fresh->GetCheckForm(&raw3);
    auto third = TZelInterfacePtr<IZelCheckForm>::Adopt(raw3);
    ASSERT_EQ(third->GetCount(&count), ZEL_S_OK);
    EXPECT_EQ(IntOf(count), 0);
}

TEST_F(AppInterface, CheckWindowViewKeepsItsApplicationObjectAlive)
{
    // A QPointer turns null when its widget is destroyed, so it can watch the window without
    // keeping it alive.
    QPointer<TZelDocCheckedForm> form;
    TZelInterfacePtr<IZelCheckForm> view;
    {
        // The inner block drops the test's reference to the application object, and from then on
        // only the view can be holding it.
        TZelInterfacePtr<IZelApp> app(new TZelApp);
        form = static_cast<TZelApp *>(app.get())->CheckedForm();
        IZelCheckForm *raw = nullptr;
        app->GetCheckForm(&raw);
        view = TZelInterfacePtr<IZelCheckForm>::Adopt(raw);
    }
    EXPECT_FALSE(form.isNull());
    TArgs a;
    EXPECT_EQ(view->AddError(a.Int(1), a.Int(1), a.Int(1), a.Str(QString()), a.Str(QString())), ZEL_S_OK);
    view.reset();
    EXPECT_TRUE(form.isNull()); // the last reference took the windows along
}

TEST_F(AppInterface, MessageBoxTakesWindowsFlagsAndAnswersTheirCodes)
{
    TZelInterfacePtr<IZelApp> app(new TZelApp);
    struct Case
    {
        int flags;
        QMessageBox::StandardButton answer;
        QMessageBox::Icon icon;
        int code;
    };
    for (const Case &c : {Case{ZEL_MB_OK, QMessageBox::Ok, QMessageBox::NoIcon, ZEL_IDOK},
                          Case{ZEL_MB_OKCANCEL | ZEL_MB_ICONINFORMATION, QMessageBox::Cancel, QMessageBox::Information, ZEL_IDCANCEL},
                          Case{ZEL_MB_ABORTRETRYIGNORE | ZEL_MB_ICONERROR, QMessageBox::Ignore, QMessageBox::Critical, ZEL_IDIGNORE},
                          Case{ZEL_MB_YESNOCANCEL | ZEL_MB_ICONQUESTION, QMessageBox::No, QMessageBox::Question, ZEL_IDNO},
                          Case{ZEL_MB_YESNO | ZEL_MB_ICONWARNING, QMessageBox::Yes, QMessageBox::Warning, ZEL_IDYES},
                          Case{ZEL_MB_RETRYCANCEL, QMessageBox::Retry, QMessageBox::NoIcon, ZEL_IDRETRY}}) {
        // The answer must be queued before the call, because the box is answered while MessageBox
        // runs.
        ui->answers.push_back(c.answer);
        TArgs a;
        TZelVariant result{};
        ASSERT_EQ(app->MessageBox(a.Str(QStringLiteral("Текст")), a.Int(c.flags), &result), ZEL_S_OK);
        EXPECT_EQ(IntOf(result), c.code) << c.flags;
        EXPECT_EQ(ui->boxes.last().icon, c.icon) << c.flags;
        EXPECT_EQ(ui->boxes.last().caption, TZelAppKernel::GetCaption());
    }
    // With no answer the fake presses the default button: the second of yes/no/cancel.
    TArgs a;
    TZelVariant result{};
    ASSERT_EQ(app->MessageBox(a.Str(QStringLiteral("?")), a.Int(ZEL_MB_YESNOCANCEL | ZEL_MB_DEFBUTTON2), &result), ZEL_S_OK);
    EXPECT_EQ(IntOf(result), ZEL_IDNO);
    // Flags that cannot be converted to a number fail the call, so the plug-in gets no button
    // code.
    EXPECT_EQ(app->MessageBox(a.Str(QStringLiteral("?")), a.Str(QStringLiteral("флаги")), &result), ZEL_E_FAIL);
}

TEST_F(AppInterface, LogMessagesOnlyWhileTheLogWindowIsShown)
{
    TZelInterfacePtr<IZelApp> app(new TZelApp);
    TArgs a;
    EXPECT_EQ(app->AddLogMessage(a.Str(QStringLiteral("первая"))), ZEL_S_OK);
    // An empty message adds no line, while the number 42 below is logged as text. With the message
    // sent to the hidden window dropped, two of the four calls leave a trace.
    EXPECT_EQ(app->AddLogMessage(a.Str(QString())), ZEL_S_OK);
    EXPECT_EQ(app->AddLogMessage(a.Int(42)), ZEL_S_OK);
    kernel->LogForm()->hide();
    EXPECT_EQ(app->AddLogMessage(a.Str(QStringLiteral("скрыто"))), ZEL_S_OK);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("первая"), QStringLiteral("42")}));
}

TEST_F(AppInterface, EachProgressBarCallMakesANewWindowAndTheSelectWindowIsOne)
{
    TZelInterfacePtr<IZelApp> app(new TZelApp);
    IZelProgressBar *p1 = nullptr, *p2 = nullptr;
    ASSERT_EQ(app->GetProgressBar(&p1), ZEL_S_OK);
    ASSERT_EQ(app->GetProgressBar(&p2), ZEL_S_OK);
    // Both objects are still held at this point. Had the first been released earlier, the second
    // could have been given the same address.
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1->Show(), ZEL_S_OK);
    p1->Release();
    p2->Release();
    IZelSelectForm *s1 = nullptr, *s2 = nullptr;
    ASSERT_EQ(app->GetSelectForm(&s1), ZEL_S_OK);
    ASSERT_EQ(app->GetSelectForm(&s2), ZEL_S_OK);
    EXPECT_EQ(s1, s2);
    // Both calls returned the same object, but each handed out a reference, so it has to be
    // released twice.
    s1->Release();
    s2->Release();
    TZelVariant handle{};
    ASSERT_EQ(app->GetMainWindowHandle(&handle), ZEL_S_OK);
    EXPECT_EQ(handle.Type, zvInt64);
}

TEST_F(AppInterface, SelectWindowClosesWithOkOnlyOnAFocusedNode)
{
    // Held by its class and not by the interface, because the test needs SelectForm().
    TZelInterfacePtr<TZelApp> app(new TZelApp);
    TZelSelectForm *form = app->SelectForm();
    TZelInterfacedTree *tree = form->Tree();
    EXPECT_EQ(form->OkButton()->text(), QStringLiteral("ОК"));
    EXPECT_EQ(form->FindButton()->text(), QStringLiteral("Найти"));
    EXPECT_EQ(form->FindNextButton()->text(), QStringLiteral("Найти далее"));
    EXPECT_TRUE(tree->Options() & tloFullRowSelect);
    EXPECT_TRUE(tree->Options() & tloVertLine);
    EXPECT_TRUE(tree->Header().Options() & hoFullWidth);
    tree->AddColumn(0);
    for (const char *text : {"Корпус", "Крышка", "Винт М6"})
        tree->SetCellTextByTag(tree->AddNode(), 0, QString::fromUtf8(text));

    // Starts at -1 so that the comparison with mrNone below also proves that the hook ran.
    int result = -1;
    ui->onExec = [&](QDialog *) {
        form->OkButton()->click(); // nothing focused: stays open
        result = form->ModalResult();
        tree->SetFocusedNode(tree->GetNode(2));
        // With a row focused, a double click closes the window just as the OK button would. The
        // hook itself returns 0, so the mrOk that ShowModal answers comes from the form.
        form->TreeDblClick();
        return 0;
    };
    EXPECT_EQ(form->ShowModal(), int(mrOk));
    EXPECT_EQ(result, int(mrNone));
    EXPECT_EQ(tree->GetFocusedNode(), 2);

    // Find asks for the text, then focuses the first match; find next goes on from there.
    ui->onExec = [&](QDialog *dialog) {
        if (auto *find = dynamic_cast<TZelTreeListFindForm *>(dialog)) {
            // A lower-case letter that occurs in rows 0 and 1, "Корпус" and "Крышка", but not in
            // "Винт М6". Matching must ignore case to find row 0 by its capital.
            find->Edit()->setText(QStringLiteral("к"));
            find->SetModalResult(mrOk);
            return int(mrOk);
        }
        return 0;
    };
    // Row 2 is still focused from the double click. Clearing the focus makes it plain that the
    // search picked the row by itself.
    tree->SetFocusedNode(nullptr);
    form->FindButton()->click();
    EXPECT_EQ(tree->GetFocusedNode(), 0);
    form->FindNextButton()->click();
    EXPECT_EQ(tree->GetFocusedNode(), 1);
}
