/*
 * Exercises the plugin host from both ends. The fixture tests place sample libraries under Bin and
 * Plugins, let the kernel load them, and then compare its registrations, log lines, message boxes
 * and exceptions with what those samples are known to do. Placing files has to come before
 * LoadLibraries, and the Library and Registration indexes follow load order. The plain tests at
 * the end need no library: they drive the registration object, the item snapshot and the action
 * object directly through their interfaces.
 */
#include "plugins/ZelOrvaPlugins.h"

#include "ZelPluginFixture.h"
#include "foundation/ZelResStrings.h"
#include "plugins/ZelDocCheckedForm.h"
#include "plugins/ZelOrva_.h"

#include <cstddef>

namespace {

using PluginHost = TZelPluginHostTest;

// The caller owns the text in the returned variant and has to hand it to ZelVariantClear when
// done, as the plain tests do at their end.
TZelVariant Text(const QString &text)
{
    return ZelVariantText(text);
}

} // namespace

TEST_F(PluginHost, AcceptedLibrariesStayInLoadOrderBinBeforePlugins)
{
    // The Plugins file is placed first and also sorts first by name, so the expected order
    // z_accept, a_accept can come only from the folder rule, not from creation time or the
    // alphabet.
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/a_accept.so"));
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/z_accept.so"));
    Put(QStringLiteral("sample2"), QStringLiteral("Bin/b_refuse.so"));
    Put(QStringLiteral("sample3"), QStringLiteral("Plugins/c_noinit.so"));
    // The suffix is right but the content is not a library. Together with the error count of 0
    // below, this pins down that such a file is skipped without being recorded as an error.
    QFile junk(dir.filePath(QStringLiteral("Bin/junk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    QFile other(dir.filePath(QStringLiteral("Bin/readme.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // Only regular files of the program's own folders: a link to a library elsewhere and a
    // folder with the suffix are passed over.
    ASSERT_TRUE(QFile::link(ZelSamplePath(QStringLiteral("sample1")), dir.filePath(QStringLiteral("Plugins/b_link.so"))));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Bin/d_folder.so")));

    kernel->LoadLibraries();

    EXPECT_EQ(LoadedFiles(), (QStringList{QStringLiteral("z_accept.so"), QStringLiteral("a_accept.so")}));
    EXPECT_EQ(kernel->GetErrorCount(), 0);
    for (int i = 0; i < 2; ++i) {
        const TZelOrvaPluginDll &dll = Registration(i);
        // Libraries and registrations run in parallel: entry i of one belongs to entry i of the
        // other, which the other tests rely on when they mix Library(i) and Registration(i).
        EXPECT_EQ(dll.Handle, Library(i));
        // A fatal check, because Items[0] and Items[6] are read next and a shorter list would be
        // indexed past its end.
        ASSERT_EQ(dll.Items.size(), 13u);
        EXPECT_EQ(dll.Items[0]->Kind, zpkFieldHelpHook);
        EXPECT_EQ(dll.Items[0]->ObjectKind, zokDocument);
        EXPECT_EQ(dll.Items[0]->TypeId, QStringLiteral("DOC_A"));
        EXPECT_EQ(dll.Items[0]->ProcName, QStringLiteral("DOCHELPDATA"));
        const TZelOrvaPluginDllItem &command = *dll.Items[6];
        EXPECT_EQ(command.Kind, zpkRibbonCommand);
        EXPECT_EQ(command.ObjectKind, zokObject);
        EXPECT_EQ(command.ActionName, QStringLiteral("ActSample"));
        EXPECT_EQ(command.GroupName, QStringLiteral("Образцы"));
    }
}

TEST_F(PluginHost, FindPluginProcsMatchesExactlyAndRepeatsRepeatedItems)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/b.so"));
    kernel->LoadLibraries();
    ASSERT_EQ(kernel->GetLibraries().size(), 2u);
    // Both files are copies of the same sample, so the exports have the same name; the two
    // addresses are what tells which library an entry in the result came from.
    const QFunctionPointer first = Library(0)->resolve("DOCHELPDATA");
    const QFunctionPointer second = Library(1)->resolve("DOCHELPDATA");

    // The list starts with one stale entry on purpose. The result has exactly four entries, two
    // per library in load order, so the search replaces the old content instead of appending to
    // it, which would give five.
    QList<QFunctionPointer> procs{first};
    kernel->FindPluginProcs(QStringLiteral("DOC_A"), QStringLiteral("DOCHELPDATA"), zokDocument, zpkFieldHelpHook, procs);
    EXPECT_EQ(procs, (QList<QFunctionPointer>{first, first, second, second}));

    struct Case { const char *type, *proc; int objectKind, kind, count; };
    // The same list is reused for each case, so a count of 0 also shows that earlier hits are
    // dropped. Types differ by case: DOC_A found four entries above, doc_a finds two, one per
    // library, and Doc_A finds none. An object kind or hook kind that does not match also gives an
    // empty list.
    for (const Case &c : {Case{"Doc_A", "DOCHELPDATA", zokDocument, zpkFieldHelpHook, 0},
                          Case{"doc_a", "DOCHELPDATA", zokDocument, zpkFieldHelpHook, 2},
                          Case{"", "DOCHELPDATA", zokDocument, zpkFieldHelpHook, 0},
                          Case{"DOC_A", "DOCHELPDATA", zokObject, zpkFieldHelpHook, 0},
                          Case{"DOC_A", "DOCHELPDATA", zokDocument, zpkDocumentHook, 0},
                          Case{"DOC_A", "DOCCHECK", zokDocument, zpkDocumentHook, 2},
                          Case{"DOC_A", "docheck", zokDocument, zpkDocumentHook, 0},
                          Case{"DOC_A", "DOCMISSING", zokDocument, zpkDocumentHook, 0}}) {
        kernel->FindPluginProcs(QString::fromLatin1(c.type), QString::fromLatin1(c.proc), c.objectKind, c.kind, procs);
        EXPECT_EQ(procs.size(), c.count) << c.type << " " << c.proc;
    }
}

TEST_F(PluginHost, KeptRegistrationObjectAppendsLaterAndNothingOnceDetached)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    kernel->LoadLibraries();
    ASSERT_EQ(kernel->GetLibraries().size(), 1u);
    using TLate = int32_t(ZEL_STDCALL *)();
    // resolve returns an untyped function pointer, so the cast has to repeat the signature and the
    // calling convention of the export exactly; the compiler cannot check it.
    auto late = reinterpret_cast<TLate>(Library(0)->resolve("SAMPLE_LATE"));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late(), 0);
    // The 13 items registered during loading plus the one added by the late call, which lands at
    // the back.
    ASSERT_EQ(Registration(0).Items.size(), 14u);
    EXPECT_EQ(Registration(0).Items.back()->TypeId, QStringLiteral("DOC_LATE"));

    // The registration goes (as at shutdown) while the library still holds the object: a late
    // call then writes nowhere.
    TZelOrvaPluginDll *dll = const_cast<TZelOrvaPluginDll *>(&Registration(0));
    // Info has to give up ownership before the manual free, otherwise the library entry would
    // delete the same registration a second time when it is destroyed. The pointer is taken
    // beforehand because Registration(0) can no longer be used afterwards.
    kernel->GetLibraries()[0]->Info.release();
    FreePluginDll(dll);
    EXPECT_EQ(late(), 0);
    reinterpret_cast<void(ZEL_STDCALL *)()>(Library(0)->resolve("SAMPLE_RELEASE"))();
}

TEST_F(PluginHost, ThrowingInitLibEndsTheStartUpWithItsMessageAndUnloadsTheLibrary)
{
    // An accepted library sits on each side of the throwing one by name: a.so has to survive the
    // failure, and c.so shows that loading does not go on after it.
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    Put(QStringLiteral("sample4"), QStringLiteral("Bin/b_throws.so"));
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/c.so"));
    QLibrary probe(dir.filePath(QStringLiteral("Bin/b_throws.so")));

    try {
        kernel->LoadLibraries();
        // Without this line the test would pass the try block silently if LoadLibraries returned
        // normally.
        FAIL() << "the exception of INITLIB must leave the step";
    } catch (const TZelException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Сбой инициализации библиотеки"));
    }
    // The library before it stays, the failing one is gone, the step ended there.
    EXPECT_EQ(LoadedFiles(), QStringList{QStringLiteral("a.so")});
    // The failure is reported twice, once as the exception that reaches the caller and once as a
    // single entry in the error list, with the same message.
    ASSERT_EQ(kernel->GetErrorCount(), 1);
    EXPECT_EQ(kernel->Errors()[0].Proc, QStringLiteral("Kernel.LoadLibraries"));
    EXPECT_EQ(kernel->Errors()[0].Msg, QStringLiteral("Сбой инициализации библиотеки"));
    EXPECT_FALSE(probe.isLoaded());
}

TEST_F(PluginHost, ThePublicHeadersGiveThePluginsTheProgramsLayout)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    kernel->LoadLibraries();
    using TLayout = int32_t(ZEL_STDCALL *)(int64_t *, int32_t);
    auto layout = reinterpret_cast<TLayout>(Library(0)->resolve("SAMPLE_LAYOUT"));
    ASSERT_NE(layout, nullptr);
    int64_t seen[16] = {};
    // The buffer has room for 16 values and the library reports 13 written. Adding a value means
    // changing this count, the host table and the loop bound together.
    ASSERT_EQ(layout(seen, 16), 13);
    // These values are computed with the program's own compilation of the headers, in the order in
    // which the library writes its own. Offsets are compared besides sizes because two layouts can
    // have equal size and still place a member differently.
    const int64_t host[] = {
        int64_t(sizeof(TZelGUID)), int64_t(sizeof(TZelText)), int64_t(offsetof(TZelText, Dispose)),
        int64_t(sizeof(TZelVariant)), int64_t(offsetof(TZelVariant, Int64)), int64_t(offsetof(TZelVariant, Text)),
        int64_t(IZelRibbonForm::IID.Data1), int64_t(IZelProgressBar::IID.Data1), int64_t(IZelApp::IID.Data1),
        int64_t(IZelInterfacedTree::IID.Data4[7]), int64_t(zvText), int64_t(ZEL_E_FAIL),
        1135, // the C part: a borrowed text of three characters, an Int64 5, the kinds
    };
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(seen[i], host[i]) << "entry " << i;
}

TEST_F(PluginHost, RibbonCommandsNeedTheirCommandAGroupAndTheExactType)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/b.so"));
    kernel->LoadLibraries();
    EXPECT_TRUE(ZelOrvaRibbonCommands(QStringLiteral("PART"), TZelItemKind::Object).empty()); // no command held
    // Both commands are now permitted, yet only two entries come back, one ActSample per library:
    // holding the right to ActNoGroup is not enough to get it onto the ribbon.
    Allow({QStringLiteral("ActSample"), QStringLiteral("ActNoGroup")});
    const auto commands = ZelOrvaRibbonCommands(QStringLiteral("PART"), TZelItemKind::Object);
    ASSERT_EQ(commands.size(), 2u);
    // Each result carries the library it came from, so two commands with the same name stay
    // distinguishable, and they keep load order.
    EXPECT_EQ(commands[0].Library, Library(0));
    EXPECT_EQ(commands[1].Library, Library(1));
    EXPECT_EQ(commands[0].Item->GroupName, QStringLiteral("Образцы"));
    EXPECT_EQ(ZelOrvaRibbonCommands(QStringLiteral("PART"), TZelItemKind::Document).size(), 2u);
    // The type is compared with its case, so Part does not find what was registered for PART.
    EXPECT_TRUE(ZelOrvaRibbonCommands(QStringLiteral("Part"), TZelItemKind::Object).empty());
    EXPECT_TRUE(ZelOrvaRibbonCommands(QString(), TZelItemKind::Object).empty());
}

TEST_F(PluginHost, ActionRunsOnlyWithTheRightAndShowsFailuresInAWarningBox)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    kernel->LoadLibraries();
    // Both keys exceed 32 bits, so a narrowing anywhere on the way to the plugin would show in the
    // log line: 5000000000 would arrive as 705032704.
    TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem({TZelItemKind::Object, 5000000000LL, 6000000000LL, QStringLiteral("PART")}));

    // No right has been granted yet. The empty log proves that the plugin was not entered, and the
    // single box is the refusal.
    Click(0, QStringLiteral("ActSample"), item.get());
    EXPECT_TRUE(Log().isEmpty());
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, rserrright_action);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(ui->boxes[0].caption, TZelAppKernel::GetCaption());

    Allow({QStringLiteral("ActSample"), QStringLiteral("ActThrow")});
    Click(0, QStringLiteral("ActSample"), item.get());
    EXPECT_EQ(Log(), QStringList{QStringLiteral("ONACTION ActSample PART 5000000000 6000000000 1 int64 nodoc")});

    // The plugin's exception does not leave the click; its message becomes the text of the second
    // box.
    Click(0, QStringLiteral("ActThrow"), item.get());
    ASSERT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(ui->boxes[1].text, QStringLiteral("Сбой команды"));
    EXPECT_EQ(ui->boxes[1].icon, QMessageBox::Warning);

    // A disabled command is no right either; a library without the export does nothing.
    main->FindRegisteredAction(QStringLiteral("ActSample"))->setEnabled(false);
    Click(0, QStringLiteral("ActSample"), item.get());
    EXPECT_EQ(ui->boxes.size(), 3);
    // Called directly with a null library, past Click. ActThrow is permitted here, so the
    // unchanged count of 3 is not the result of a refused right.
    ZelOrvaExecuteAction(nullptr, QStringLiteral("ActThrow"), item.get(), nullptr);
    EXPECT_EQ(ui->boxes.size(), 3);
}

TEST_F(PluginHost, HelpDataCallsEveryRegistrationAndLogsAFailureOnlyWhileTheLogIsShown)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/b.so"));
    kernel->LoadLibraries();
    TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem({TZelItemKind::Document, 3, 4, QStringLiteral("DOC_A")}));
    ZelOrvaDocHelpData(QStringLiteral("DOC_A"), item.get(), nullptr);
    EXPECT_EQ(Log().size(), 4); // two libraries, each registered twice
    EXPECT_EQ(Log().value(0), QStringLiteral("DOCHELPDATA DOC_A 3 4 2 int64"));

    ClearLog();
    // The first number is the item's key, and 13 is the value on which the sample fails, while 3
    // above runs through. The check test uses the same value to provoke its exception.
    TZelInterfacePtr<IZelOrvaItem> failing(new TZelOrvaItem({TZelItemKind::Document, 13, 0, QStringLiteral("DOC_A")}));
    ZelOrvaDocHelpData(QStringLiteral("DOC_A"), failing.get(), nullptr);
    EXPECT_EQ(Log(), QStringList(4, QStringLiteral("Сбой подсказки"))); // each failure, and the next one still runs

    ClearLog();
    // The log was cleared just before, so the four failures of the visible run cannot be mistaken
    // for new ones. With the form hidden, the same failures leave no line.
    kernel->LogForm()->hide();
    ZelOrvaDocHelpData(QStringLiteral("DOC_A"), failing.get(), nullptr);
    EXPECT_TRUE(Log().isEmpty());
    ZelOrvaDocHelpData(QString(), item.get(), nullptr); // an empty type calls nobody
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(PluginHost, DocumentCheckStopsOnLinesAndFailsClosedOnAnException)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/b.so"));
    kernel->LoadLibraries();
    int shown = 0;
    // Stands in for running a dialog, so no window waits for a user. Only the form with the check
    // results is counted, and the returned 0 equals QDialog::Rejected.
    ui->onExec = [&](QDialog *dialog) {
        shown += dynamic_cast<TZelDocCheckedForm *>(dialog) ? 1 : 0;
        return 0;
    };

    {
        // Each scenario gets its own application object, so lines collected in the form by one
        // check cannot count against the next.
        TZelInterfacePtr<ZelOrva_::TZelApp> app(new ZelOrva_::TZelApp);
        TZelInterfacePtr<IZelOrvaItem> clean(new TZelOrvaItem({TZelItemKind::Document, 1, 2, QStringLiteral("DOC_A")}));
        EXPECT_TRUE(ZelOrvaDocCheck(*app.get(), QStringLiteral("DOC_A"), clean.get(), nullptr));
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(Log().size(), 2); // "Bin" first, then "Plugins"
        ZelOrvaDocHooks(*app.get(), QStringLiteral("DOCACTIVE"), QStringLiteral("DOC_A"), clean.get(), nullptr);
        EXPECT_EQ(Log().value(2), QStringLiteral("DOCACTIVE DOC_A 1 2 2 int64"));
    }
    {
        TZelInterfacePtr<ZelOrva_::TZelApp> app(new ZelOrva_::TZelApp);
        TZelInterfacePtr<IZelOrvaItem> faulty(new TZelOrvaItem({TZelItemKind::Document, 7, 2, QStringLiteral("DOC_A")}));
        // The key 7 makes the sample report a faulty line. Both libraries contribute one, and the
        // form opens once with the two equal lines, so the check gathers from all libraries before
        // it shows anything and returns false.
        EXPECT_FALSE(ZelOrvaDocCheck(*app.get(), QStringLiteral("DOC_A"), faulty.get(), nullptr));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(app->CheckedForm()->Lines(),
                  QStringList(2, QStringLiteral("Стр.: 1; секция: \"Таблица\"; строка: 2; поле: \"F\"; ошибка: \"Пусто\"")));
    }
    {
        TZelInterfacePtr<ZelOrva_::TZelApp> app(new ZelOrva_::TZelApp);
        TZelInterfacePtr<IZelOrvaItem> throwing(new TZelOrvaItem({TZelItemKind::Document, 13, 2, QStringLiteral("DOC_A")}));
        // The inner handler looks at the message and then rethrows, because EXPECT_THROW sees only
        // the type. The exception reaching the caller matters: a swallowed one could be read as a
        // passed check.
        EXPECT_THROW(
            {
                try {
                    ZelOrvaDocCheck(*app.get(), QStringLiteral("DOC_A"), throwing.get(), nullptr);
                } catch (const TZelException &e) {
                    EXPECT_EQ(e.Message(), QStringLiteral("Сбой проверки"));
                    throw;
                }
            },
            TZelException);
    }
}

TEST(ZelOrvaPlugins, RegistrationObjectOutlivingItsTargetDoesNothing)
{
    TZelOrvaPluginDll *dll = NewPluginDll();
    EXPECT_EQ(dll->Handle, nullptr);
    TZelInterfacePtr<IZelOrvaPluginParam> param(new TZelOrvaPluginParam(dll));
    TZelVariant kind = ZelVariantInt32(2), objectKind = ZelVariantInt32(1), type = Text(QStringLiteral("PART")),
                proc = Text(QStringLiteral("ONACTION")), action = Text(QStringLiteral("ActX")),
                group = Text(QStringLiteral("Группа"));
    // The same arguments are registered twice and give two items; duplicates are kept, not merged.
    // The arguments stay the caller's, which is why they can be reused and are cleared only at the
    // end.
    EXPECT_EQ(param->RegisterItem(&kind, &objectKind, &type, &proc, &action, &group), ZEL_S_OK);
    EXPECT_EQ(param->RegisterItem(&kind, &objectKind, &type, &proc, &action, &group), ZEL_S_OK);
    ASSERT_EQ(dll->Items.size(), 2u);
    EXPECT_EQ(dll->Items[1]->GroupName, QStringLiteral("Группа"));
    EXPECT_EQ(dll->Items[1]->ActionName, QStringLiteral("ActX"));

    // Freeing takes the pointer by reference and sets it to null, and it also detaches the
    // registration object, whose Target is null from then on.
    FreePluginDll(dll);
    EXPECT_EQ(dll, nullptr);
    FreePluginDll(dll); // nothing for null
    // A detached object still answers with success, so a library that registers too late is not
    // told of an error.
    EXPECT_EQ(param->RegisterItem(&kind, &objectKind, &type, &proc, &action, &group), ZEL_S_OK);
    EXPECT_EQ(static_cast<TZelOrvaPluginParam *>(param.get())->Target(), nullptr);
    // Only the text variants are cleared; the two kinds are plain integers and own nothing.
    for (TZelVariant *v : {&type, &proc, &action, &group})
        ZelVariantClear(*v);
}

TEST(ZelOrvaPlugins, RegistrationOfAValueThatDoesNotConvertFailsAndStoresNothing)
{
    TZelOrvaPluginDll *dll = NewPluginDll();
    TZelInterfacePtr<IZelOrvaPluginParam> param(new TZelOrvaPluginParam(dll));
    TZelVariant type = Text(QStringLiteral("PART")), proc = Text(QStringLiteral("DOCCHECK")),
                empty = Text(QString());
    struct Case
    {
        const char *what;
        TZelVariant kind, objectKind;
    };
    // Each case spoils one argument and keeps the other convertible, so the failure has a single
    // cause. In the last one, 1 shifted by 40 is 1099511627776; cutting it to its low 32 bits
    // would give 0, a kind the second case uses as a good value, so it has to be refused, not
    // truncated.
    Case cases[] = {
        {"kind as a word", Text(QStringLiteral("zwei")), ZelVariantInt32(2)},
        {"object kind as a word", ZelVariantInt32(0), Text(QStringLiteral("два"))},
        {"kind beyond 32 bits", ZelVariantInt64(int64_t(1) << 40), ZelVariantInt32(2)},
    };
    // Taken by reference so that the clearing at the end acts on the variants in the array and not
    // on copies.
    for (Case &c : cases) {
        EXPECT_NE(param->RegisterItem(&c.kind, &c.objectKind, &type, &proc, &empty, &empty), ZEL_S_OK) << c.what;
        EXPECT_TRUE(dll->Items.empty()) << c.what;
        ZelVariantClear(c.kind);
        ZelVariantClear(c.objectKind);
    }
    // Numbers written as text convert, as the variant conversions read them.
    TZelVariant kind = Text(QStringLiteral(" 1 ")), objectKind = ZelVariantDouble(2.0);
    EXPECT_EQ(param->RegisterItem(&kind, &objectKind, &type, &proc, &empty, &empty), ZEL_S_OK);
    ASSERT_EQ(dll->Items.size(), 1u);
    EXPECT_EQ(dll->Items[0]->Kind, 1);
    EXPECT_EQ(dll->Items[0]->ObjectKind, 2);
    FreePluginDll(dll);
    for (TZelVariant *v : {&type, &proc, &empty, &kind})
        ZelVariantClear(*v);
}

TEST(ZelOrvaItem, GivesItsSnapshotWithSixtyFourBitKeys)
{
    // The key is 1099511627779. Reduced to 32 bits it would read as 3, so the comparison below
    // catches any narrowing.
    TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem({TZelItemKind::Document, (int64_t(1) << 40) + 3, 0, QString()}));
    TZelVariant uk{}, type{}, kind{}, file{};
    ASSERT_EQ(item->GetUK(&uk), ZEL_S_OK);
    ASSERT_EQ(item->GetTypeId(&type), ZEL_S_OK);
    ASSERT_EQ(item->GetKind(&kind), ZEL_S_OK);
    ASSERT_EQ(item->GetFileUK(&file), ZEL_S_OK);
    EXPECT_EQ(uk.Type, zvInt64);
    EXPECT_EQ(uk.Int64, (int64_t(1) << 40) + 3);
    EXPECT_EQ(type.Type, zvText);
    // An empty type still comes back as a text variant, so a plugin can read it as text without
    // first testing for a missing value.
    EXPECT_EQ(ZelTextToQString(type.Text), QString());
    EXPECT_EQ(kind.Type, zvInt32);
    EXPECT_EQ(kind.Int32, zokDocument);
    EXPECT_EQ(file.Type, zvInt64); // 0 is a number, not an empty variant
    EXPECT_EQ(file.Int64, 0);
    // A null result pointer is answered with an error code instead of being written through.
    EXPECT_EQ(item->GetUK(nullptr), ZEL_E_FAIL);
    ZelVariantClear(type);

    // The name holds a Cyrillic letter, so a conversion through a Latin-only encoding would change
    // it and fail the comparison.
    TZelInterfacePtr<IZelOrvaAction> action(new TZelOrvaAction(QStringLiteral("ActЖ")));
    TZelVariant name{};
    ASSERT_EQ(action->GetName(&name), ZEL_S_OK);
    EXPECT_EQ(ZelVariantToQVariant(name).toString(), QStringLiteral("ActЖ"));
    ZelVariantClear(name);
}
