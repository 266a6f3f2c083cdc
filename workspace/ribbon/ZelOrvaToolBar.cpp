/*
 * Builds the ribbon tabs and keeps them in step with the active object. The bar creates its tabs,
 * fixes their order, then passes each new active object to the document, edit and add-ins tabs.
 * Buttons are named after application actions, and that name is how a toggle, a glyph or an action
 * is found again later. The document tab mirrors the font and alignment of the document in its
 * boxes and toggles, while the add-ins tab is torn down and rebuilt from the plug-in commands that
 * fit the object. Plug-in buttons keep indices into the kernel's library list, which are resolved
 * again when clicked.
 */
#include "workspace/ribbon/ZelOrvaToolBar.h"

#include "document/ZelDoc.h"
#include "document/ZelDocIntf.h"
#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelFlowPanel.h"
#include "foundation/ZelInterfaces.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelAppMainForm.h"
#include "plugins/ZelOrvaItem.h"
#include "plugins/ZelOrvaPlugins.h"
#include "workspace/base/ZelOrvaForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibrary>
#include <QMenu>

namespace {

const QString k24 = QStringLiteral("24x24");

// The object name repeats the action name, so a button can be looked up by the command it stands
// for.
QToolButton *button(TZelRibbonGroup *group, const char *name)
{
    QToolButton *b = AddButton(group, 28, 28, QLatin1String(name), k24);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Differs from button() in giving a flow button, which can be held down; Toggle() finds it by the
// object name set here. The caption is emptied, leaving just the glyph.
TZelFlowButton *toggle(TZelRibbonGroup *group, const char *name)
{
    TZelFlowButton *b = AddFlowButton(group, 28, 28, QLatin1String(name), k24);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(QString());
    return b;
}

// Buttons in columns of two (top, then bottom); a null pair is a separator.
struct TColumn
{
    const char *Top;
    const char *Bottom;
};

// Lays the columns out from left to right and returns the last top button or separator, so a
// caller can go on from there. With a null previous the first column opens the group; otherwise it
// goes right of previous. For {A, B}, {null, null}, {C, null} the result is A over B, a separator,
// then C alone, and C is returned.
QWidget *placeColumns(TZelRibbonGroup *group, QWidget *previous, std::initializer_list<TColumn> columns)
{
    for (const TColumn &column : columns) {
        // Only Top is tested, so a pair with a null Top counts as a separator whatever its Bottom
        // holds.
        if (!column.Top) {
            previous = AddSeparator(group, previous);
            continue;
        }
        QToolButton *top = button(group, column.Top);
        if (previous)
            PlaceAfter(group, previous, top);
        else
            PlaceFirst(group, top);
        if (column.Bottom)
            PlaceBelow(group, top, button(group, column.Bottom));
        // The top button, not the bottom one, carries the chain on, which keeps the next column in
        // the upper row.
        previous = top;
    }
    return previous;
}

} // namespace

QString ZelAsciiUpper(const QString &text)
{
    // Changing the characters detaches this copy from the shared string data, so the caller's text
    // stays as it was. 'b' is 98, and 98 - 97 + 65 gives 66, 'B'; characters outside a to z pass
    // through unchanged.
    QString result = text;
    for (QChar &c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

// ---------------------------------------------------------------------------------------------
// "Файл"

TZelDocumentTab::TZelDocumentTab(QWidget *parent) : TZelBaseErpTab(parent)
{
    setObjectName(QStringLiteral("DocumentTab"));
    SetCaption(rstabfile);

    TZelRibbonGroup *control = AddGroup(this);
    control->SetCaption(rscontrol);
    QToolButton *manager = button(control, "ActDocumentPrjMgr");
    PlaceFirst(control, manager);
    QToolButton *close = button(control, "ActDocumentClose");
    PlaceBelow(control, manager, close);
    // The two narrow buttons stand directly beside the wide ones they belong to and are placed by
    // hand, since placeColumns handles just one button width.
    QToolButton *revision = AddButton(control, 15, 28, QStringLiteral("ActDocumentOpenRevision"), QStringLiteral("07x24"));
    revision->setObjectName(QStringLiteral("ActDocumentOpenRevision"));
    PlaceBeside(manager, revision);
    QToolButton *closeAll = AddButton(control, 15, 28, QStringLiteral("ActDocumentCloseAll"), QStringLiteral("07x24"));
    closeAll->setObjectName(QStringLiteral("ActDocumentCloseAll"));
    PlaceBeside(close, closeAll);
    // Continues from the narrow revision button, not from manager, so the first separator lands to
    // the right of both.
    placeColumns(control, revision,
                 {{nullptr, nullptr}, {"ActDocumentLock", "ActDocumentUnLock"}, {"ActDocumentSave", "ActDocumentSaveAs"},
                  {nullptr, nullptr}, {"ActDocumentPrint", "ActDocumentInfo"}, {nullptr, nullptr},
                  {"ActDocumentUndo", "ActDocumentZoomIn"}, {"ActDocumentRedo", "ActDocumentZoomOut"}});
    // Sizing comes after the group's last button, because the size is taken from what the group
    // holds by then.
    ZelAutoSizeToContent(control);

    TZelRibbonGroup *data = AddGroup(this);
    data->SetCaption(rsdata);
    placeColumns(data, nullptr,
                 {{"ActDocumentBlankChange", "ActDocumentBlankReload"}, {nullptr, nullptr},
                  {"ActDocumentRecInsBefore", "ActDocumentClear"}, {"ActDocumentRecInsAfter", "ActDocumentRecsClear"},
                  {"ActDocumentRecAdd", "ActDocumentDelSelected"}, {nullptr, nullptr},
                  {"ActDocumentClearFieldsByName", "ActDocumentClearFields"}});
    ZelAutoSizeToContent(data);

    TZelRibbonGroup *font = AddGroup(this);
    font->SetCaption(rsfont);
    // The two boxes are positioned by explicit geometry, and the toggles below hang from them, so
    // they have to be made first.
    m_fontName = new QComboBox(font);
    m_fontName->setObjectName(QStringLiteral("cbFontName"));
    m_fontName->setEditable(true);
    m_fontName->addItems(QFontDatabase::families());
    m_fontName->setEditText(QStringLiteral("Arial"));
    m_fontName->setGeometry(5, 5, 154, 32);
    m_fontSize = new QComboBox(font);
    m_fontSize->setObjectName(QStringLiteral("cbFontSize"));
    m_fontSize->setEditable(true);
    m_fontSize->addItems({QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                          QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
                          QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"),
                          QStringLiteral("28"), QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("72")});
    m_fontSize->setEditText(QStringLiteral("12"));
    // Starts 3 pixels after the name box: 5 + 154 + 3 = 162. The width of 50 is provisional and is
    // set again once the buttons below are in place.
    m_fontSize->setGeometry(5 + 154 + 3, 5, 50, 32);
    // Only the user's choice runs the command; filling the boxes from the selection does not.
    connect(m_fontName, &QComboBox::textActivated, this,
            [this] { fontBoxChanged(m_fontName, QStringLiteral("ActDocumentFontName")); });
    connect(m_fontSize, &QComboBox::textActivated, this,
            [this] { fontBoxChanged(m_fontSize, QStringLiteral("ActDocumentFontSize")); });
    QWidget *previous = nullptr;
    // These four toggles form one row under the font name box. The first is anchored to the
    // group's left edge and the box's bottom, and the others follow beside their predecessor.
    for (const char *name : {"ActDocumentFontBold", "ActDocumentFontItalic", "ActDocumentFontUnderLine",
                             "ActDocumentFontStrikeOut"}) {
        TZelFlowButton *b = toggle(font, name);
        // Only buttons entered in m_toggles are found by Toggle() and so get their down state from
        // UpdateActiveObject. The case and colour buttons that follow are plain ones and are not
        // entered.
        m_toggles.append(b);
        if (previous)
            PlaceBeside(previous, b);
        else {
            AnchorControl(b, akLeft, 5, font, asrLeft);
            AnchorControl(b, akTop, 3, m_fontName, asrBottom);
        }
        previous = b;
    }
    QToolButton *fontCase = button(font, "ActDocumentFontCase");
    PlaceBeside(previous, fontCase);
    QToolButton *fontColor = button(font, "ActDocumentFontColor");
    PlaceBeside(fontCase, fontColor);
    // Stretches the size box to end flush with the colour button, so it has to run after that
    // button is placed. QRect::right() is one less than the true edge, hence the + 1: with right()
    // at 219 and the box at 162, the width is 220 - 162 = 58. It never drops below 50.
    m_fontSize->setGeometry(m_fontSize->x(), 5, qMax(50, fontColor->geometry().right() + 1 - m_fontSize->x()), 32);
    // Hangs from the size box, whose right edge is final only after the line above.
    previous = AddSeparator(font, m_fontSize);
    // Each pair is one column, with the horizontal alignment on top and the vertical layout
    // beneath it.
    for (auto [top, bottom] : {std::pair{"ActDocumentFontTaLeft", "ActDocumentFontTlTop"},
                               std::pair{"ActDocumentFontTaCenter", "ActDocumentFontTlCenter"},
                               std::pair{"ActDocumentFontTaRight", "ActDocumentFontTlBottom"}}) {
        TZelFlowButton *t = toggle(font, top);
        TZelFlowButton *b = toggle(font, bottom);
        m_toggles << t << b;
        PlaceAfter(font, previous, t);
        PlaceBelow(font, t, b);
        previous = t;
    }
    ZelAutoSizeToContent(font);

    TZelRibbonGroup *paste = AddGroup(this);
    paste->SetCaption(rstabpaste);
    placeColumns(paste, nullptr,
                 {{"ActMainFormPasteSketchAdd", "ActMainFormPasteFieldBgAdd"},
                  {"ActMainFormPasteSketchReplace", "ActMainFormPasteFieldBgDelete"}, {nullptr, nullptr},
                  {"ActDocumentInsertFrom", "ActMainFormCharmap"}});
    ZelAutoSizeToContent(paste);
}

void TZelDocumentTab::fontBoxChanged(QComboBox *, const QString &actionName)
{
    // Triggers the action without handing over the chosen text; the boxes are reachable through
    // FontNameBox() and FontSizeBox(). A name with no action behind it does nothing.
    if (QAction *action = FindAction(actionName))
        action->trigger();
}

TZelFlowButton *TZelDocumentTab::Toggle(const QString &actionName) const
{
    // A linear search over the few toggles. Null means no toggle has that name, so callers have to
    // test the result.
    for (TZelFlowButton *b : m_toggles)
        if (b->objectName() == actionName)
            return b;
    return nullptr;
}

void TZelDocumentTab::UpdateActiveObject(const TZelOrvaActiveObject *object)
{
    // The application font supplies the values shown when there is no document, or when the
    // document gives no usable name or size.
    const QFont screen = QApplication::font();
    QString name = screen.family();
    // pointSize() is -1 for a font whose size was set in pixels; QFontInfo then reports the point
    // size of the font really used.
    int size = screen.pointSize() > 0 ? screen.pointSize() : QFontInfo(screen).pointSize();
    int style = 0;
    int align = 0;
    int layout = 0;
    if (object && object->Doc) {
        TZelDoc *doc = object->Doc;
        // Without a field to read from, the defaults stay.
        if (const QString docName = doc->GetFontName(); !docName.isEmpty())
            name = docName;
        // Name and size are tested separately, so one can come from the document while the other
        // keeps its default.
        if (const int docSize = doc->GetFontSize(); docSize > 0)
            size = docSize;
        style = doc->GetFontStyle();
        align = int(doc->GetAlign());
        layout = int(doc->GetLayout());
    }
    // setEditText does not emit textActivated, so mirroring the document here does not run a font
    // command on it.
    m_fontName->setEditText(name);
    m_fontSize->setEditText(QString::number(size));
    // The style is a bit set: 5 is 1 + 4, so bold and underline are down. Align does not follow
    // the order of the buttons: 0 is left, 1 is right and 2 is centre. Layout does: 0 top, 1
    // centre, 2 bottom.
    const std::pair<const char *, bool> states[] = {
        {"ActDocumentFontBold", (style & 1) != 0},       {"ActDocumentFontItalic", (style & 2) != 0},
        {"ActDocumentFontUnderLine", (style & 4) != 0},  {"ActDocumentFontStrikeOut", (style & 8) != 0},
        {"ActDocumentFontTaLeft", align == 0},           {"ActDocumentFontTaCenter", align == 2},
        {"ActDocumentFontTaRight", align == 1},          {"ActDocumentFontTlTop", layout == 0},
        {"ActDocumentFontTlCenter", layout == 1},        {"ActDocumentFontTlBottom", layout == 2},
    };
    // States that are off are written as well, which clears what the previous document left down.
    // Without a document, left and top stay down because both values are 0.
    for (const auto &[actionName, down] : states)
        if (TZelFlowButton *b = Toggle(QLatin1String(actionName)))
            b->SetDown(down);
}

// ---------------------------------------------------------------------------------------------
// "Правка"

TZelEditTab::TZelEditTab(QWidget *parent) : TZelBaseErpTab(parent)
{
    setObjectName(QStringLiteral("EditTab"));
    SetCaption(rsedit2);

    TZelRibbonGroup *buffer = AddGroup(this);
    buffer->SetCaption(rsbuffer);
    placeColumns(buffer, nullptr,
                 {{"ActMainFormEditSelectAll", "ActMainFormEditCut"}, {"ActMainFormEditCopy", "ActMainFormEditPaste"}});
    ZelAutoSizeToContent(buffer);

    TZelRibbonGroup *search = AddGroup(this);
    search->SetCaption(rssearch);
    QToolButton *find = button(search, "ActMainFormEditFind");
    PlaceFirst(search, find);
    QToolButton *replace = AddButton(search, 135, 28, QStringLiteral("ActMainFormEditReplace"), k24);
    replace->setObjectName(QStringLiteral("ActMainFormEditReplace"));
    PlaceBelow(search, find, replace);
    // The width makes the upper row as long as the button below it: 28 for find, a gap of 3 and
    // 104 here add up to 135.
    QToolButton *findNext = AddButton(search, 135 - 28 - 3, 28, QStringLiteral("ActMainFormEditFindNext"), k24);
    findNext->setObjectName(QStringLiteral("ActMainFormEditFindNext"));
    AnchorControl(findNext, akLeft, 3, find, asrRight);
    AnchorControl(findNext, akTop, 0, find, asrTop);
    for (auto [b, fallback] : {std::pair{replace, rsfindandreplace}, std::pair{findNext, rsfindnext}}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The text the button already has takes precedence; the fallback fills in only when it is
        // empty.
        if (b->text().isEmpty())
            b->setText(fallback);
        // The given width where the caption fits, else the caption's (fonts differ in width).
        b->resize(std::max(b->width(), b->sizeHint().width()), b->height());
        // Buttons that show text are collected so that StyleChanged can recolour them.
        m_captioned.append(b);
    }
    ZelAutoSizeToContent(search);

    TZelRibbonGroup *exchange = AddGroup(this);
    exchange->SetCaption(rstabdataexchange);
    // Import and export stand for menus, not for a single action, so they are made with an empty
    // action name and get their glyph, text and click handler below.
    QToolButton *import = AddButton(exchange, 120, 28, QString(), k24);
    import->setObjectName(QStringLiteral("ImportButton"));
    QToolButton *exportButton = AddButton(exchange, 120, 28, QString(), k24);
    exportButton->setObjectName(QStringLiteral("ExportButton"));
    for (auto [b, text, glyphName] : {std::tuple{import, rsimport, QStringLiteral("DatabaseImport")},
                                      std::tuple{exportButton, rsexport, QStringLiteral("DatabaseExport")}}) {
        QImage glyph;
        LoadGlyph(ZelBitmapContainer(), glyph, k24, glyphName);
        // When no glyph is found the image stays null and the button shows its text alone.
        if (!glyph.isNull()) {
            b->setIcon(QIcon(QPixmap::fromImage(ZelTransparentGlyph(glyph))));
            b->setIconSize(glyph.size());
        }
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_captioned.append(b);
    }
    PlaceFirst(exchange, import);
    PlaceBelow(exchange, import, exportButton);
    connect(import, &QToolButton::clicked, this, &TZelEditTab::ShowImportMenu);
    connect(exportButton, &QToolButton::clicked, this, &TZelEditTab::ShowExportMenu);
    ZelAutoSizeToContent(exchange);

    m_importMenu = new QMenu(this);
    m_exportMenu = new QMenu(this);
    // A menu item is an action of its own that forwards its click to the named application action,
    // which still decides by its own enabled state whether to run. The text is copied once, here.
    // A name with no action adds no item, so a menu can end up with fewer entries than names, or
    // none.
    auto addItem = [](QMenu *menu, const char *name) {
        if (QAction *action = FindAction(QLatin1String(name))) {
            QAction *item = menu->addAction(action->text());
            item->setObjectName(QLatin1String(name));
            connect(item, &QAction::triggered, action, &QAction::trigger);
        }
    };
    addItem(m_importMenu, "ActDocumentImportFromXML");
    for (const char *name : {"ActDocumentExportToXML", "ActDocumentExportToExcel", "ActDocumentExportToImages"})
        addItem(m_exportMenu, name);
    // Has to come after m_captioned is filled, or the captions would keep the default colour until
    // the next style change.
    StyleChanged();
}

void TZelEditTab::StyleChanged()
{
    // The base class goes first, and the caption colour is then laid over its result.
    TZelBaseErpTab::StyleChanged();
    const QColor color = ZelColorToQColor(ZelRibbonStyleManager().GetBarFontColor());
    for (QToolButton *b : m_captioned) {
        // Works on a copy of the button's palette, so the other colour roles stay as they are.
        QPalette palette = b->palette();
        palette.setColor(QPalette::ButtonText, color);
        b->setPalette(palette);
    }
}

void TZelEditTab::showMenu(QMenu *menu)
{
    // Import has at most one entry, so its button normally runs the command directly; export can
    // have up to three and then opens a menu. popup() returns at once, and the choice arrives
    // later through the item's own signal.
    const QList<QAction *> items = menu->actions();
    if (items.isEmpty())
        return;
    if (items.size() == 1)
        items.first()->trigger();
    else
        menu->popup(QCursor::pos());
}

void TZelEditTab::ShowExportMenu()
{
    showMenu(m_exportMenu);
}

void TZelEditTab::ShowImportMenu()
{
    showMenu(m_importMenu);
}

// ---------------------------------------------------------------------------------------------
// "Расширения"

TZelAddInsTab::TZelAddInsTab(QWidget *parent) : TZelBaseErpTab(parent)
{
    setObjectName(QStringLiteral("AddInsTab"));
    SetCaption(rstabaddins);
}

QList<TZelRibbonGroup *> TZelAddInsTab::Groups() const
{
    // Returns a snapshot of the direct children that are groups, so a caller may add or detach
    // groups while going through it.
    QList<TZelRibbonGroup *> groups;
    for (QObject *child : children())
        if (auto *group = qobject_cast<TZelRibbonGroup *>(child))
            groups.append(group);
    return groups;
}

TZelRibbonGroup *TZelAddInsTab::groupFor(const QString &caption)
{
    // The first spelling wins: after a group "Tools" is made, a command asking for "TOOLS" joins
    // it and the caption stays "Tools".
    const QString key = ZelAsciiUpper(caption);
    for (TZelRibbonGroup *group : Groups())
        if (ZelAsciiUpper(group->Caption()) == key)
            return group;
    TZelRibbonGroup *group = AddGroup(this);
    group->SetCaption(caption);
    return group;
}

void TZelAddInsTab::UpdateActiveObject(const TZelOrvaActiveObject *object)
{
    // A plug-in's command may rebuild the tab from inside its own button's click: the old
    // groups leave the tab now and are freed once that click has returned.
    const QList<TZelRibbonGroup *> old = Groups();
    // Detaching is what makes the old groups invisible to Groups() and groupFor() further down.
    // With deleteLater alone they would still be children, and new buttons would be put into
    // groups about to die.
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        (*it)->hide();
        (*it)->setParent(nullptr);
        (*it)->deleteLater();
    }
    if (!object)
        return;
    TZelAppKernel *kernel = AppKernel();
    if (!kernel)
        return;
    const auto &libraries = kernel->GetLibraries();
    // Remembers the buttons placed in each group in order, because the position of the next one
    // depends on how many are there already.
    QHash<TZelRibbonGroup *, QList<TZelOrvaPluginButton *>> placed;
    // Each command is traced back to the library and item it came from, since the button stores
    // these two indices. A command without a match or without an action gets no button.
    for (const TZelOrvaRibbonCommand &command : ZelOrvaRibbonCommands(object->TypeId, object->Kind)) {
        int libIndex = -1, itemIndex = -1;
        for (int li = 0; li < int(libraries.size()) && libIndex < 0; ++li) {
            // The kernel's list can hold other kinds of library; the cast lets only this kind of
            // plug-in through.
            const auto *dll = dynamic_cast<const TZelOrvaPluginDll *>(libraries[size_t(li)]->Info.get());
            if (!dll)
                continue;
            // Items are matched by address, not by name, so two plug-ins with equal action names
            // are not mixed up. The break leaves this loop, and the libIndex test in the outer
            // loop's condition ends that one.
            for (int ii = 0; ii < int(dll->Items.size()); ++ii)
                if (dll->Items[size_t(ii)].get() == command.Item) {
                    libIndex = li;
                    itemIndex = ii;
                    break;
                }
        }
        QAction *action = FindAction(command.Item->ActionName);
        if (libIndex < 0 || !action)
            continue;
        // The group is fetched only after the checks above, so a skipped command does not leave an
        // empty group behind.
        TZelRibbonGroup *group = groupFor(command.Item->GroupName);
        auto *b = new TZelOrvaPluginButton(group);
        b->setObjectName(command.Item->ActionName);
        b->setGeometry(0, 0, 28, 28);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->ItemIndex = itemIndex;
        b->LibIndex = libIndex;
        // Copies just the item reference part of the active object into the button; the document
        // pointer is copied separately below and is not owned by the button.
        static_cast<TZelItemRef &>(*b) = *object;
        b->Doc = object->Doc;
        QImage glyph;
        LoadGlyph(ZelBitmapContainer(), glyph, k24, command.Item->ActionName);
        if (!glyph.isNull()) {
            b->setIcon(QIcon(QPixmap::fromImage(ZelTransparentGlyph(glyph))));
            b->setIconSize(glyph.size());
        }
        // Text, tooltip and enabled state are taken from the action at this moment, and the next
        // rebuild takes them afresh.
        b->setText(action->text());
        b->setToolTip(action->toolTip());
        b->setEnabled(action->isEnabled());
        connect(b, &QToolButton::clicked, this, [this, b] { PluginButtonClick(b); });
        // Creates an empty list on the first use of a group. For buttons 0 to 4: 0 is first, 1
        // goes below 0, 2 right of 0, 3 below 2, and 4 right of 2.
        QList<TZelOrvaPluginButton *> &inGroup = placed[group];
        // Columns of two: below the previous button, or right of the previous column's top.
        if (inGroup.isEmpty())
            PlaceFirst(group, b);
        else if (inGroup.size() % 2 == 1)
            PlaceBelow(group, inGroup.last(), b);
        else
            PlaceAfter(group, inGroup.at(inGroup.size() - 2), b);
        inGroup.append(b);
        // Qt keeps a child added to an already visible parent hidden until it is shown.
        b->show();
    }
    // Done at the end because the commands of one group need not follow one another in the list.
    for (TZelRibbonGroup *group : Groups())
        ZelAutoSizeToContent(group);
}

void TZelAddInsTab::PluginButtonClick(TZelOrvaPluginButton *b)
{
    // Indices start at -1, so a button that was never bound to a plug-in item stops here.
    if (!b || b->LibIndex < 0 || b->ItemIndex < 0)
        return;
    TZelAppKernel *kernel = AppKernel();
    if (!kernel)
        return;
    const auto &libraries = kernel->GetLibraries();
    // The indices date from the last rebuild, so they are checked against the present library and
    // item lists before use.
    if (b->LibIndex >= int(libraries.size()))
        return;
    const TZelLibraryRecord &record = *libraries[size_t(b->LibIndex)];
    const auto *dll = dynamic_cast<const TZelOrvaPluginDll *>(record.Info.get());
    if (!dll || b->ItemIndex >= int(dll->Items.size()))
        return;
    const TZelOrvaPluginDllItem &item = *dll->Items[size_t(b->ItemIndex)];
    // Built from the item recorded in the button, not from the current selection, so the command
    // acts on what the tab was made for. The smart pointer holds it until the call is over.
    TZelInterfacePtr<IZelOrvaItem> descriptor(new TZelOrvaItem(*b));
    // Without a document the plug-in gets a null document interface.
    ZelOrvaExecuteAction(record.Handle.get(), item.ActionName, descriptor.get(),
                         b->Doc ? ZelDocInterface(b->Doc) : nullptr);
}

// ---------------------------------------------------------------------------------------------
// Administration

void TZelAdminTab::BuildGroups()
{
    // The base class builds its groups first, so the scheme group is added after them.
    TZelAppClientKernelAdminTab::BuildGroups();
    m_scheme = AddGroup(this);
    m_scheme->SetCaption(rsscheme);
    QToolButton *category = button(m_scheme, "ActOrvaDocCategory");
    QToolButton *types = button(m_scheme, "ActOrvaDocTypes");
    PlaceFirst(m_scheme, category);
    PlaceBelow(m_scheme, category, types);
    TZelRibbonSeparator *separator = AddSeparator(m_scheme, category);
    QToolButton *blanks = button(m_scheme, "ActOrvaBlanks");
    QToolButton *typeBlanks = button(m_scheme, "ActOrvaDocTypesBlanks");
    PlaceAfter(m_scheme, separator, blanks);
    PlaceBelow(m_scheme, blanks, typeBlanks);
    // These three start disabled; blanks is left in the state it was created with.
    for (QToolButton *b : {category, types, typeBlanks})
        b->setEnabled(false);
    ZelAutoSizeToContent(m_scheme);
    // The group starts hidden, after it has been sized; SchemeGroup() gives access to it.
    m_scheme->hide();
}

// ---------------------------------------------------------------------------------------------
// The bar

TZelOrvaToolBar::TZelOrvaToolBar(TZelAppClientMainForm *form) : QObject(form), m_bar(form->RibbonBar())
{
    // The form is the QObject parent, so this object is destroyed along with it.
    setObjectName(QStringLiteral("Ribbon"));
    m_document = form->AddRibbonTab<TZelDocumentTab>();
    m_edit = form->AddRibbonTab<TZelEditTab>();
    m_addIns = form->AddRibbonTab<TZelAddInsTab>();
    // The administration tab goes through its own factory and is then registered with the form,
    // unlike the three tabs above. It does not derive from TZelBaseErpTab, so SetActiveObject
    // leaves it out.
    m_admin = TZelAppClientKernelAdminTab::Create<TZelAdminTab>(m_bar);
    form->SetAdminTab(m_admin);
    // Document, edit, add-ins, administration, Help.
    m_document->SetTabIndex(0);
    m_edit->SetTabIndex(1);
    m_addIns->SetTabIndex(2);
    m_admin->SetTabIndex(3);
    // Runs after the four indices are set, so that Help ends up behind them.
    form->KeepHelpLast();
    m_document->show();
}

void TZelOrvaToolBar::SetActiveObject(const TZelOrvaActiveObject *object)
{
    // The casts give the list one common element type. The order is that of the tabs, and each
    // gets the same pointer, null included.
    for (TZelBaseErpTab *tab : {static_cast<TZelBaseErpTab *>(m_document), static_cast<TZelBaseErpTab *>(m_edit),
                                static_cast<TZelBaseErpTab *>(m_addIns)})
        if (tab)
            tab->UpdateActiveObject(object);
}
