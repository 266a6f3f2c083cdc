/*
 * Tests the ribbon tab that offers plug-in commands for the active object. The fixture puts sample
 * plug-ins into a program folder and loads them through the kernel, and the tests then allow or
 * add the commands' actions. UpdateActiveObject rebuilds the tab's groups and buttons from the
 * object's kind and type, so the tests call it after that preparation and inspect the resulting
 * widgets. They cover which buttons appear, how they look, how long replaced ones live and what a
 * click on a disabled command does.
 */
#include "ZelPluginFixture.h"

#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelResStrings.h"
#include "workspace/base/ZelOrvaForm.h"
#include "workspace/ribbon/ZelOrvaToolBar.h"

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPointer>

namespace {

using AddInsTab = TZelPluginHostTest;

// Sums up the tab as one "caption:number of buttons" entry for each group, so a whole layout can
// be compared in one step.
QStringList Layout(const TZelAddInsTab &tab)
{
    QStringList groups;
    for (TZelRibbonGroup *group : tab.Groups())
        groups << QStringLiteral("%1:%2").arg(group->Caption()).arg(group->findChildren<TZelOrvaPluginButton *>().size());
    return groups;
}

TEST_F(AddInsTab, ButtonsFollowTheActiveObjectsKindAndExactType)
{
    // The same plug-in is installed twice under different names, which is why the groups below are
    // expected to hold two buttons and not one.
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/b.so"));
    kernel->LoadLibraries();
    Allow({QStringLiteral("ActSample"), QStringLiteral("ActNoGroup")});
    TZelAddInsTab tab;
    TZelOrvaActiveObject object;
    // The type is compared with its case: "PART" has buttons and "Part" has none. The kind must
    // match too, as kinds 1 and 2 lead to different groups and kind 0 to none.
    const std::tuple<int, const char *, QStringList> cases[] = {
        {1, "PART", {QStringLiteral("Образцы:2")}},
        {2, "PART", {QStringLiteral("Документы:2")}},
        {1, "Part", {}},
        {0, "PART", {}},
    };
    // The tab is reused for each case, so a group left over from the case before would show up as
    // well.
    for (const auto &[kind, type, expected] : cases) {
        object.Kind = TZelItemKind(kind);
        object.TypeId = QString::fromUtf8(type);
        tab.UpdateActiveObject(&object);
        EXPECT_EQ(Layout(tab), expected) << kind << " " << type;
    }
    // The last case left the tab empty, so it is filled again for the checks of the single
    // buttons.
    object.Kind = TZelItemKind::Object;
    object.TypeId = QStringLiteral("PART");
    tab.UpdateActiveObject(&object);
    const auto buttons = tab.findChildren<TZelOrvaPluginButton *>();
    ASSERT_EQ(buttons.size(), 2);
    // Both buttons stand for commands of the same plug-in file, so the library index is what tells
    // the two loaded copies apart.
    EXPECT_EQ(buttons[0]->LibIndex, 0);
    EXPECT_EQ(buttons[1]->LibIndex, 1);
    EXPECT_EQ(buttons[0]->objectName(), QStringLiteral("ActSample"));
    // Two buttons stand in one column.
    EXPECT_EQ(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[0]->y(), buttons[1]->y());

    // No active object clears the tab and does not keep the last layout.
    tab.UpdateActiveObject(nullptr);
    EXPECT_TRUE(tab.Groups().isEmpty());
}

QImage IconImage(const QToolButton &button)
{
    // Both helpers convert to one pixel format, so that a comparison depends on the pixels and not
    // on how each image is stored.
    return button.icon().pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage AsDrawn(const QImage &glyph)
{
    // The expected picture goes through ZelTransparentGlyph as well, because the button's icon is
    // compared with the glyph in that form and not with the raw file.
    return ZelTransparentGlyph(glyph).convertToFormat(QImage::Format_ARGB32);
}

TEST_F(AddInsTab, AButtonShowsThePictureItsPlugInShipsAndHasTheCommandsCaptionAsHintAndName)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Plugins/a.so"));
    // Where a plug-in puts the picture of its command: named after it in the program's Images/24x24.
    const QString picture = QStringLiteral("Images/24x24/ActSample.bmp");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Images/24x24")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_SAMPLE_PLUGINS_DIR "/") + picture, dir.filePath(picture)));
    // The bitmap container is shared by the whole process. The guard puts its folder back when the
    // test ends, also when a failed ASSERT returns early; otherwise later tests would look for
    // pictures in a deleted temporary folder.
    const QString images = ZelBitmapContainer().Dir();
    struct Restore
    {
        QString dir;
        ~Restore() { ZelBitmapContainer().SetDir(dir); }
    } restore{images};
    ZelBitmapContainer().SetDir(dir.filePath(QStringLiteral("Images")));
    kernel->LoadLibraries();
    Allow({});
    // The actions are added by hand to give them known captions, which are looked for below as
    // hint and accessible name. Only ActSample has a picture file in the folder.
    main->AddAction(QStringLiteral("ActSample"), QStringLiteral("Образец команды"), QString(), QString());
    main->AddAction(QStringLiteral("ActDenied"), QStringLiteral("Без картинки"), QString(), QString());
    TZelAddInsTab tab;
    TZelOrvaActiveObject object;
    object.Kind = TZelItemKind::Object;
    object.TypeId = QStringLiteral("PART");
    tab.UpdateActiveObject(&object);

    auto *sample = tab.findChild<TZelOrvaPluginButton *>(QStringLiteral("ActSample"));
    auto *bare = tab.findChild<TZelOrvaPluginButton *>(QStringLiteral("ActDenied"));
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(bare, nullptr);
    const QImage shipped(dir.filePath(picture));
    ASSERT_FALSE(shipped.isNull());
    EXPECT_EQ(IconImage(*sample), AsDrawn(shipped));
    // Makes the check above meaningful: if the shipped picture looked like the placeholder, a
    // button that never loaded it would pass too.
    EXPECT_NE(IconImage(*sample), AsDrawn(ZelGlyphPlaceholder(24, 24)));
    // A command whose plug-in ships no picture gets the placeholder.
    EXPECT_EQ(IconImage(*bare), AsDrawn(ZelGlyphPlaceholder(24, 24)));

    for (auto [button, caption] : {std::pair{sample, QStringLiteral("Образец команды")},
                                   std::pair{bare, QStringLiteral("Без картинки")}}) {
        EXPECT_EQ(button->size(), QSize(28, 28));
        EXPECT_TRUE(button->autoRaise());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << "the caption is not drawn";
        EXPECT_EQ(button->toolTip(), caption);
        // With only an icon drawn, the accessible name is what a screen reader has to announce. Qt
        // keeps the interface itself, so it is not deleted here.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), caption);
    }
}

TEST_F(AddInsTab, ARebuildDuringAClickFreesTheOldButtonsOnlyAfterIt)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    kernel->LoadLibraries();
    Allow({QStringLiteral("ActSample")});
    TZelAddInsTab tab;
    TZelOrvaActiveObject object;
    object.Kind = TZelItemKind::Object;
    object.TypeId = QStringLiteral("PART");
    tab.UpdateActiveObject(&object);
    // A QPointer turns null when its object is destroyed, so it shows the moment of deletion
    // without touching freed memory.
    QPointer<TZelOrvaPluginButton> old = tab.findChild<TZelOrvaPluginButton *>();
    ASSERT_FALSE(old.isNull());
    // Deleting the old button directly here would destroy it while its own click handler is still
    // on the stack, and the return into it would use freed memory.
    tab.UpdateActiveObject(&object); // as a plug-in's command that changes the selection would
    EXPECT_FALSE(old.isNull()) << "still alive while its click runs";
    // The old button still exists but is not counted, so the rebuild must have taken it out of the
    // tab and not merely marked it for deletion.
    EXPECT_EQ(tab.findChildren<TZelOrvaPluginButton *>().size(), 1);
    // Deferred deletions are asked for by type, because outside a running event loop ordinary
    // event processing would leave them pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(AddInsTab, AButtonWhoseCommandWasDisabledRaisesTheRightsMessage)
{
    Put(QStringLiteral("sample1"), QStringLiteral("Bin/a.so"));
    kernel->LoadLibraries();
    Allow({QStringLiteral("ActSample")});
    TZelAddInsTab tab;
    TZelOrvaActiveObject object;
    object.Kind = TZelItemKind::Object;
    object.TypeId = QStringLiteral("PART");
    tab.UpdateActiveObject(&object);
    auto *button = tab.findChild<TZelOrvaPluginButton *>();
    ASSERT_NE(button, nullptr);
    // Disabled after the tab was built, so the button is still there and the command's state has
    // to be checked at the click.
    FindAction(QStringLiteral("ActSample"))->setEnabled(false);
    tab.PluginButtonClick(button);
    // The whole list of boxes is compared, so a second message would fail the test as well as a
    // missing one.
    ASSERT_EQ(Boxes(), QStringList{rserrright_action});
    EXPECT_EQ(ui->boxes.first().icon, QMessageBox::Warning);
}

} // namespace
