/*
 * Paints ribbon tabs, tab bodies and groups by stretching pieces of one small picture, and keeps
 * the styles that supply this picture with its fonts and colours. A change in a style's settings
 * climbs through the style item and its collection to the manager, which tells the attached
 * observers; an open update batch on the way holds the message back. Windows are such observers
 * and turn the active style into their palette and font. The manager is created on first use and
 * deleted when the application object goes, so code that may run late asks for it without creating
 * it. The main window adds a registry of named actions, whose handlers run behind an exception
 * guard.
 */
#include "foundation/ZelRibbon.h"

#include "foundation/ZelException.h"
#include "foundation/ZelShortCut.h"
#include "foundation/ZelTextUtils.h"
#include "foundation/ZelUiServices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QToolTip>
#include <algorithm>
#include <cstdint>
#include <pugixml.hpp>

namespace {

QFont platformDefaultFont()
{
    return QGuiApplication::font();
}

// Copies an atlas piece into the destination with stretching; both right/bottom exclusive.
void blit(QPainter &painter, const QImage &atlas, const TZelRect &src, const TZelRect &dst)
{
    // Narrow targets produce empty pieces: a tab 12 pixels wide leaves nothing between Left + 6
    // and Right - 6, and that middle piece is skipped here.
    if (dst.IsEmpty() || src.IsEmpty())
        return;
    painter.drawImage(QRectF(dst.ToQRect()), atlas, QRectF(src.ToQRect()));
}

// A style may bring a picture of any size, so the fixed sample positions can lie outside it; those
// give black.
QColor atlasPixel(const QImage &atlas, int x, int y)
{
    if (x < 0 || y < 0 || x >= atlas.width() || y >= atlas.height())
        return QColor(Qt::black);
    return atlas.pixelColor(x, y);
}

// Draws text centred in a rectangle; the free space is halved toward zero.
void drawCentred(QPainter &painter, const TZelRect &r, const QString &text)
{
    const QFontMetrics fm(painter.font());
    // The free space may be negative: a text 61 wide in a rectangle of 50 gives -11 / 2 = -5, so
    // it starts five pixels left of the rectangle. The callers set a clip, which then cuts both
    // ends.
    const int x = r.Left + (r.Width() - fm.horizontalAdvance(text)) / 2;
    const int y = r.Top + (r.Height() - fm.height()) / 2;
    // drawText expects the baseline, not the top of the text, hence the added ascent.
    painter.drawText(x, y + fm.ascent(), text);
}

// Pixel lines of the drawn pictures: the end point is not drawn, like a pen's LineTo.
void hline(QImage &img, int x1, int x2, int y, QRgb c)
{
    // The ends may come in either order and the larger one is left out: 19 and 34 colour columns
    // 19 to 33. Pixels outside the image are skipped one by one.
    for (int x = std::min(x1, x2); x < std::max(x1, x2); ++x)
        if (x >= 0 && x < img.width() && y >= 0 && y < img.height())
            img.setPixel(x, y, c);
}
void vline(QImage &img, int x, int y1, int y2, QRgb c)
{
    for (int y = std::min(y1, y2); y < std::max(y1, y2); ++y)
        if (x >= 0 && x < img.width() && y >= 0 && y < img.height())
            img.setPixel(x, y, c);
}
// A line drawn from (x, yFrom) toward yTo, excluding yTo (the direction matters for the end).
void vlineFrom(QImage &img, int x, int yFrom, int yTo, QRgb c)
{
    // Downward from 2 to 24 colours rows 2 to 23. Upward from 23 to 2 colours rows 3 to 23, so
    // both bounds move up by one to leave out row 2 instead of row 23.
    if (yFrom < yTo)
        vline(img, x, yFrom, yTo, c);
    else
        vline(img, x, yTo + 1, yFrom + 1, c);
}
// A rectangle outline (x1, y1)-(x2, y2) with right and bottom exclusive.
void outline(QImage &img, int x1, int y1, int x2, int y2, QRgb c)
{
    // With (1, 24)-(17, 111) the lines lie in columns 1 and 16 and in rows 24 and 110.
    hline(img, x1, x2, y1, c);
    hline(img, x1, x2, y2 - 1, c);
    vline(img, x1, y1, y2, c);
    vline(img, x2 - 1, y1, y2, c);
}
void fill(QImage &img, int x1, int y1, int x2, int y2, QRgb c)
{
    for (int y = y1; y < y2; ++y)
        hline(img, x1, x2, y, c);
}

QRgb rgb(int zelColor)
{
    return ZelColorToQColor(zelColor, Qt::black).rgb();
}

// Null before the first call of ZelRibbonStyleManager and again after destroyManager.
TZelRibbonStyleManager *gManager = nullptr;

// Qt runs this while the application object is being destroyed. Clearing the pointer lets windows
// that die later see that there is nothing left to detach from.
void destroyManager()
{
    delete gManager;
    gManager = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pictures

QImage ZelDrawnDefaultBarPicture()
{
    // Same cell positions as in ZelBuiltInBarPicture, because the paint methods cut both pictures
    // at the same coordinates. Only the outlines are drawn; the areas between them keep the
    // palette's button colour.
    QImage img(54, 112, QImage::Format_RGB32);
    img.fill(QGuiApplication::palette().color(QPalette::Button));
    const QRgb grey = rgb(0x808080);
    outline(img, 1, 24, 17, 111, grey);
    outline(img, 39, 3, 53, 17, grey);
    // The left side stops at row 3, and the top line that follows supplies the corner pixel (19,
    // 2).
    vlineFrom(img, 19, 23, 2, grey);
    hline(img, 19, 34, 2, grey);
    vlineFrom(img, 34, 2, 24, grey);
    hline(img, 35, 54, 24, grey);
    hline(img, 18, 54, 110, grey);
    vlineFrom(img, 37, 29, 107, grey);
    vlineFrom(img, 52, 29, 107, grey);
    hline(img, 37, 53, 107, grey);
    img.setPixel(18, 24, grey);
    return img;
}

// Draws the picture of the built-in style, which also stands in when the active style has none.
// The paint methods hold the cell coordinates as constants, so moving a cell here means changing
// them too, and pictures in style files would no longer fit.
QImage ZelBuiltInBarPicture()
{
    const QRgb strip = rgb(ZelRGB(191, 210, 238));
    const QRgb border = rgb(ZelRGB(141, 178, 227));
    const QRgb page = rgb(ZelRGB(235, 243, 252));
    const QRgb groupBorder = rgb(ZelRGB(173, 199, 232));
    const QRgb groupFill = rgb(ZelRGB(245, 249, 254));
    const QRgb groupCaption = rgb(ZelRGB(213, 227, 245));
    const QRgb arrow = rgb(ZelRGB(22, 65, 139));

    QImage img(54, 112, QImage::Format_RGB32);
    // Pixel (0, 0) keeps this colour, and TZelRibbonBarSettings::Color reads it as the colour of
    // the bar and of unselected tabs.
    img.fill(strip);
    // Selected tab (x 18..35): open at the bottom, so it flows into the body.
    fill(img, 20, 3, 34, 24, page);
    vline(img, 19, 2, 24, border);
    hline(img, 19, 34, 2, border);
    vline(img, 34, 2, 24, border);
    // Overflow button.
    fill(img, 40, 4, 52, 22, page);
    outline(img, 39, 3, 53, 23, border);
    // The rows shrink by one pixel on each side: columns 43 to 49, 44 to 48, 45 to 47 and then 46
    // alone, which makes a triangle pointing down.
    for (int i = 0; i < 4; ++i)
        hline(img, 43 + i, 50 - i, 11 + i, arrow);
    // Tab body (x 0..17, y 24..110).
    fill(img, 2, 25, 16, 110, page);
    outline(img, 1, 24, 17, 111, border);
    hline(img, 18, 54, 110, border);
    hline(img, 35, 54, 24, border);
    // Joint colours: the tab's side borders meet the body, its inside opens into the body.
    img.setPixel(19, 24, border);
    // PaintTabBody samples this pixel for the opening under the selected tab, and (19, 24) for the
    // two pixels at its ends.
    img.setPixel(20, 24, page);
    // Group (x 35..53, y 27..107) with its caption strip in the lowest 17 rows.
    fill(img, 35, 27, 54, 108, page);
    fill(img, 38, 29, 52, 91, groupFill);
    // PaintGroup centres the caption between Bottom - 17 and Bottom - 1. For the cell's own bottom
    // of 108 that is 91 to 107, exactly this strip.
    fill(img, 38, 91, 52, 107, groupCaption);
    vline(img, 37, 29, 107, groupBorder);
    vline(img, 52, 29, 107, groupBorder);
    hline(img, 37, 53, 107, groupBorder);
    hline(img, 38, 52, 28, groupBorder);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Settings

void TZelRibbonSettingsBase::Changed()
{
    // Silent while a batch is open, and also for a settings object that belongs to no style item
    // and so has no handler.
    if (UpdateCount() == 0 && OnChange)
        OnChange();
}

TZelRibbonAppSettings::TZelRibbonAppSettings()
    : m_color(clBtnFace), m_font(platformDefaultFont()), m_fontColor(clWindowText)
{
}

void TZelRibbonAppSettings::SetColor(int color)
{
    // An equal value sends no message, so windows do not restyle for nothing. The setters below
    // for font, picture, colours, ID and version keep the same rule.
    if (m_color == color)
        return;
    m_color = color;
    Changed();
}

void TZelRibbonAppSettings::SetFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    Changed();
}

void TZelRibbonAppSettings::SetFontColor(int color)
{
    if (m_fontColor == color)
        return;
    m_fontColor = color;
    Changed();
}

void TZelRibbonAppSettings::Assign(const TZelRibbonAppSettings &source)
{
    // Without the batch each setter that finds a difference would send its own message, up to
    // three for one assignment.
    BeginUpdate();
    SetColor(source.m_color);
    SetFont(source.m_font);
    SetFontColor(source.m_fontColor);
    EndUpdate();
}

void TZelRibbonAppSettings::Reset()
{
    BeginUpdate();
    SetColor(clDefault);
    SetFont(platformDefaultFont());
    SetFontColor(clWindowText);
    EndUpdate();
}

TZelRibbonBarSettings::TZelRibbonBarSettings()
    : m_bitmap(ZelDrawnDefaultBarPicture()), m_font(platformDefaultFont()), m_fontColor(clWindowText)
{
}

void TZelRibbonBarSettings::SetBitmap(const QImage &bitmap)
{
    // QImage compares the contents, so a separate picture with the same pixels counts as
    // unchanged.
    if (m_bitmap == bitmap)
        return;
    m_bitmap = bitmap;
    Changed();
}

// The bar colour is not stored: it is the top left pixel of the picture, so a new bitmap changes
// both. A null picture gives 0.
int TZelRibbonBarSettings::Color() const
{
    if (m_bitmap.isNull())
        return 0;
    return QColorToZelColor(m_bitmap.pixelColor(0, 0));
}

void TZelRibbonBarSettings::SetFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    Changed();
}

void TZelRibbonBarSettings::SetFontColor(int color)
{
    if (m_fontColor == color)
        return;
    m_fontColor = color;
    Changed();
}

void TZelRibbonBarSettings::SetSeparatorColor(int color)
{
    if (m_separatorColor == color)
        return;
    m_separatorColor = color;
    Changed();
}

void TZelRibbonBarSettings::Assign(const TZelRibbonBarSettings &source)
{
    BeginUpdate();
    // copy() gives this style pixel data of its own instead of sharing the source's.
    SetBitmap(source.m_bitmap.copy());
    SetFont(source.m_font);
    SetFontColor(source.m_fontColor);
    SetSeparatorColor(source.m_separatorColor);
    EndUpdate();
}

// Returns to the plain drawn picture, not to the blue one of the built-in style. A style file
// without a background therefore shows the plain picture.
void TZelRibbonBarSettings::Reset()
{
    BeginUpdate();
    SetBitmap(ZelDrawnDefaultBarPicture());
    SetFont(platformDefaultFont());
    SetFontColor(clWindowText);
    SetSeparatorColor(0x808080);
    EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Style item

TZelRibbonStyleItem::TZelRibbonStyleItem(TZelRibbonStyles *collection) : m_collection(collection)
{
    // The handlers capture this item's address, so an item must not move. The collection holds its
    // items through unique_ptr, which keeps the address when the vector grows.
    m_app.OnChange = [this] { Changed(); };
    m_bar.OnChange = [this] { Changed(); };
}

TZelRibbonStyleItem::~TZelRibbonStyleItem()
{
    // The handlers point into this item, so they are cut before its members are destroyed.
    m_app.OnChange = nullptr;
    m_bar.OnChange = nullptr;
}

void TZelRibbonStyleItem::SetApp(const TZelRibbonAppSettings *app)
{
    if (app)
        m_app.Assign(*app);
}

void TZelRibbonStyleItem::SetBar(const TZelRibbonBarSettings *bar)
{
    if (bar)
        m_bar.Assign(*bar);
}

void TZelRibbonStyleItem::SetID(const QString &id)
{
    if (m_id == id)
        return;
    m_id = id;
    Changed();
}

void TZelRibbonStyleItem::SetVersion(int version)
{
    if (m_version == version)
        return;
    m_version = version;
    Changed();
}

// The first of two gates: the item's own batch is tested here, the collection's batch in Update.
void TZelRibbonStyleItem::Changed()
{
    if (UpdateCount() == 0 && m_collection)
        m_collection->Update();
}

void TZelRibbonStyleItem::Assign(const TZelRibbonStyleItem &source)
{
    // The parts run batches of their own inside their Assign; what they report at the end stops at
    // this item's count.
    BeginUpdate();
    m_app.Assign(source.m_app);
    m_bar.Assign(source.m_bar);
    SetID(source.m_id);
    SetVersion(source.m_version);
    EndUpdate();
}

namespace {
// Far above any style file (a small picture in Base64 and a few attributes).
constexpr qint64 kMaxStyleFileSize = 4 * 1024 * 1024;
} // namespace

void TZelRibbonStyleItem::LoadFromFile(const QString &fileName)
{
    // Only a regular file (links followed): a pipe would block, a device never end.
    if (!QFileInfo(fileName).isFile())
        throw TZelException(QStringLiteral("\"%1\" is not a regular file").arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Cannot open the style file \"%1\"").arg(fileName));
    // Asks for one byte more than allowed, so an oversized file is recognised without reading all
    // of it: 4194304 bytes pass, 4194305 do not.
    const QByteArray data = file.read(kMaxStyleFileSize + 1);
    if (data.size() > kMaxStyleFileSize)
        throw TZelException(QStringLiteral("The style file \"%1\" is larger than %2 bytes")
                                .arg(fileName)
                                .arg(kMaxStyleFileSize));
    LoadFromXml(data);
}

void TZelRibbonStyleItem::LoadFromStream(QIODevice &stream)
{
    // Reads from the current position to the end, so the stream must already be open for reading.
    LoadFromXml(stream.readAll());
}

namespace {

void readAppPart(TZelRibbonAppSettings &app, const pugi::xml_node &part)
{
    TZelUpdateScope batch(app);
    // Settings the element leaves out get their defaults. If the element appears twice, the second
    // one starts afresh and nothing of the first remains.
    app.Reset();
    for (const pugi::xml_node &child : part.children()) {
        const QLatin1String name(child.name());
        if (name == QLatin1String("Color")) {
            app.SetColor(GetAttrInt(child, "Value"));
        } else if (name == QLatin1String("Font")) {
            QFont font;
            int color = 0;
            ReadFont(child, font, color);
            app.SetFont(font);
            app.SetFontColor(color);
        }
    }
}

void readBarPart(TZelRibbonBarSettings &bar, const pugi::xml_node &part)
{
    // A scope object rather than a pair of calls, because an unreadable bitmap throws in the
    // middle of the batch.
    TZelUpdateScope batch(bar);
    bar.Reset();
    for (const pugi::xml_node &child : part.children()) {
        const QLatin1String name(child.name());
        if (name == QLatin1String("Background")) {
            // Qt's lenient decoding skips characters outside the alphabet and needs no padding.
            const QByteArray data = QByteArray::fromBase64(QByteArray(child.child_value()));
            // An empty background is no error: the picture set by Reset stays.
            if (data.isEmpty())
                continue;
            QImage picture;
            if (!picture.loadFromData(data, "BMP"))
                throw TZelException(QStringLiteral("The style's background is not a readable bitmap"));
            // Brings bitmaps of any depth to the pixel format of the drawn pictures.
            bar.SetBitmap(picture.convertToFormat(QImage::Format_RGB32));
        } else if (name == QLatin1String("Font")) {
            QFont font;
            int color = 0;
            ReadFont(child, font, color);
            bar.SetFont(font);
            bar.SetFontColor(color);
        } else if (name == QLatin1String("Separator")) {
            bar.SetSeparatorColor(GetAttrInt(child, "Color"));
        }
    }
}

} // namespace

void TZelRibbonStyleItem::LoadFromXml(const QByteArray &xml)
{
    {
        // The reset comes before parsing, so a malformed document leaves the item at its defaults
        // and not with the values of an earlier load. The braces close the batch here; the ID and
        // version read below then report one by one.
        TZelUpdateScope batch(*this);
        m_id.clear();
        m_version = 0;
        m_app.Reset();
        m_bar.Reset();
    }

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
    // pugixml also reports a document without any element as an error, so empty data ends here as
    // well.
    if (!parsed)
        throw TZelException(QStringLiteral("The style file is not well-formed XML: %1")
                                .arg(QString::fromUtf8(parsed.description())));
    const pugi::xml_node root = doc.document_element();
    // Another root element is not an error; the item keeps the defaults set above.
    if (QLatin1String(root.name()) != QLatin1String("Style"))
        return;
    for (const pugi::xml_node &child : root.children()) {
        // The parts may come in any order, and elements with other names are ignored.
        const QLatin1String name(child.name());
        if (name == QLatin1String("ID"))
            SetID(GetAttrStr(child, "Value"));
        else if (name == QLatin1String("Version"))
            SetVersion(GetAttrInt(child, "Value"));
        else if (name == QLatin1String("Application"))
            readAppPart(m_app, child);
        else if (name == QLatin1String("Bar"))
            readBarPart(m_bar, child);
    }
}

// ---------------------------------------------------------------------------------------------
// Style collection

TZelRibbonStyles::TZelRibbonStyles(TZelRibbonStyleManager *owner) : m_owner(owner) {}

// Gives null for an index out of range. The collection keeps ownership, so the pointer holds only
// until the item is deleted or the list is cleared.
TZelRibbonStyleItem *TZelRibbonStyles::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

TZelRibbonStyleItem *TZelRibbonStyles::Add()
{
    m_items.push_back(std::make_unique<TZelRibbonStyleItem>(this));
    // Observers are told while the new item still has its initial values. Callers that want one
    // message for the filled item open a batch first, as Assign and the manager's constructor do.
    Update();
    return m_items.back().get();
}

void TZelRibbonStyles::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    Update();
}

void TZelRibbonStyles::Clear()
{
    if (m_items.empty())
        return;
    m_items.clear();
    Update();
}

void TZelRibbonStyles::Assign(const TZelRibbonStyles &source)
{
    // Clearing the list below would otherwise empty the source before it is copied.
    if (&source == this)
        return;
    BeginUpdate();
    m_items.clear();
    for (const auto &item : source.m_items)
        Add()->Assign(*item);
    EndUpdate();
}

void TZelRibbonStyles::EndUpdate()
{
    // A surplus call cannot push the count below zero, which would block later messages. When the
    // count reaches zero the observers are told, whether or not something changed in the batch.
    m_updateCount = std::max(0, m_updateCount - 1);
    if (m_updateCount == 0)
        Update();
}

void TZelRibbonStyles::Update()
{
    if (m_updateCount == 0 && m_owner)
        m_owner->NotifyObservers();
}

// ---------------------------------------------------------------------------------------------
// Style manager

TZelRibbonStyleManager::TZelRibbonStyleManager()
    : m_defaultPicture(ZelBuiltInBarPicture()), m_defaultFont(platformDefaultFont()), m_styles(this)
{
    // The first style is built in, so there is something to select even without any style file. It
    // is set up in one batch, and its picture is a copy of the one GetBarBitmap falls back to.
    m_styles.BeginUpdate();
    TZelRibbonStyleItem *item = m_styles.Add();
    item->BeginUpdate();
    item->SetID(QStringLiteral("Default"));
    item->App().SetColor(ZelRGB(222, 235, 248));
    item->App().SetFont(platformDefaultFont());
    item->Bar().SetBitmap(m_defaultPicture.copy());
    item->Bar().SetFont(platformDefaultFont());
    item->Bar().SetFontColor(ZelRGB(22, 65, 139));
    item->Bar().SetSeparatorColor(ZelRGB(123, 156, 202));
    item->EndUpdate();
    m_styles.EndUpdate();
    // Set directly, as no observer can have attached during construction.
    m_activeStyle = 0;
}

TZelRibbonStyleManager::~TZelRibbonStyleManager()
{
    // The observers are forgotten first, so nothing in the teardown of the members can reach them.
    m_observers.clear();
}

void TZelRibbonStyleManager::SetActiveStyle(int index)
{
    if (m_activeStyle == index)
        return;
    // The index is stored without a range check. With an index outside the list GetActiveItem
    // gives null and the getters return their fallback values.
    m_activeStyle = index;
    NotifyObservers();
}

QString TZelRibbonStyleManager::ActiveDisplayname() const
{
    if (auto *item = GetActiveItem())
        return item->DisplayName();
    return QStringLiteral("Default");
}

TZelRibbonStyleItem *TZelRibbonStyleManager::GetActiveItem() const
{
    return activeValid() ? m_styles.Item(m_activeStyle) : nullptr;
}

int TZelRibbonStyleManager::GetAppColor() const
{
    auto *item = GetActiveItem();
    return item ? item->App().Color() : clDefault;
}

const QFont &TZelRibbonStyleManager::GetAppFont() const
{
    auto *item = GetActiveItem();
    // The fallback font is a member because a reference is returned; a local font would be gone by
    // then.
    return item ? item->App().Font() : m_defaultFont;
}

int TZelRibbonStyleManager::GetAppFontColor() const
{
    auto *item = GetActiveItem();
    return item ? item->App().FontColor() : clWindowText;
}

int TZelRibbonStyleManager::GetBarColor() const
{
    auto *item = GetActiveItem();
    return item ? item->Bar().Color() : clDefault;
}

const QFont &TZelRibbonStyleManager::GetBarFont() const
{
    auto *item = GetActiveItem();
    return item ? item->Bar().Font() : m_defaultFont;
}

int TZelRibbonStyleManager::GetBarFontColor() const
{
    auto *item = GetActiveItem();
    return item ? item->Bar().FontColor() : clWindowText;
}

int TZelRibbonStyleManager::GetSeparatorColor() const
{
    auto *item = GetActiveItem();
    return item ? item->Bar().SeparatorColor() : clDefault;
}

const QImage &TZelRibbonStyleManager::GetBarBitmap() const
{
    auto *item = GetActiveItem();
    // Covers both a missing active item and a style whose picture is null, so the paint methods
    // get a picture without testing for it.
    if (item && !item->Bar().Bitmap().isNull())
        return item->Bar().Bitmap();
    return m_defaultPicture;
}

int TZelRibbonStyleManager::IndexOfStyle(const QString &name) const
{
    // Upper-casing both sides makes the search ignore case. If two names differ only in case, the
    // earlier style is found; without a match the result is -1.
    const QString wanted = name.toUpper();
    for (int i = 0; i < m_styles.Count(); ++i)
        if (m_styles.Item(i)->DisplayName().toUpper() == wanted)
            return i;
    return -1;
}

void TZelRibbonStyleManager::LoadStyles()
{
    // The folder lies beside the executable, so the application object must exist before this
    // call.
    LoadStylesFrom(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Styles")));
}

void TZelRibbonStyleManager::LoadStylesFrom(const QString &folder)
{
    const QDir dir(folder);
    // Sorting by name without regard to case gives the styles a predictable order of indexes. A
    // folder that does not exist gives an empty list, and only the styles already present remain.
    const QStringList entries = dir.entryList({QStringLiteral("*.xml")},
                                              QDir::Files | QDir::Hidden | QDir::System,
                                              QDir::Name | QDir::IgnoreCase);
    for (const QString &entry : entries) {
        TZelRibbonStyleItem *item = m_styles.Add();
        try {
            item->LoadFromFile(dir.filePath(entry));
        } catch (const std::exception &e) {
            // A broken style file must not stop the start: it is left out.
            qWarning("Style file %s skipped: %s", qUtf8Printable(entry), e.what());
            // Each file's item is appended before it is loaded, so the failed one is the last.
            m_styles.Delete(m_styles.Count() - 1);
            continue;
        }
        // The display name comes from the file and not from the ID inside it. Only the last suffix
        // is dropped: "Dark.v2.xml" becomes "Dark.v2".
        item->SetDisplayName(QFileInfo(entry).completeBaseName());
    }
    if (m_styles.Count() > 0)
        SetActiveStyle(0);
}

void TZelRibbonStyleManager::Attach(IZelObserver *observer)
{
    // Null and repeated observers are dropped, so each is told once per change. The list does not
    // own them: an observer has to detach before it is destroyed.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TZelRibbonStyleManager::Detach(IZelObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void TZelRibbonStyleManager::NotifyObservers()
{
    // A copy: an observer may detach (or a window be freed) while being told.
    const std::vector<IZelObserver *> observers = m_observers;
    // Each pointer is looked up in the live list before the call, since an earlier observer may
    // have destroyed it. Observers that attach during the round are told from the next change on.
    for (IZelObserver *o : observers)
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            o->ObserverUpdate(this, TZelObserverChange::Changed, nullptr);
}

// A selected tab is put together from two end pieces kept 6 wide and a stretched middle: from 10
// to 90 the ends cover 10 to 16 and 84 to 90, the middle 16 to 84. The font and pen set here stay
// on the painter after the call; only the clip is undone.
void TZelRibbonStyleManager::PaintTab(QPainter &painter, const QString &caption, const TZelRect &r,
                                      bool selected) const
{
    const QImage &atlas = GetBarBitmap();
    QFont font = painter.font();
    font.setPointSize(TabFontSize);
    painter.setFont(font);
    painter.setPen(ZelColorToQColor(GetBarFontColor(), Qt::black));
    if (selected) {
        blit(painter, atlas, {18, 0, 24, 24}, {r.Left, r.Top, r.Left + 6, r.Bottom});
        blit(painter, atlas, {30, 0, 36, 24}, {r.Right - 6, r.Top, r.Right, r.Bottom});
        blit(painter, atlas, {25, 0, 30, 24}, {r.Left + 6, r.Top, r.Right - 6, r.Bottom});
    } else {
        // An unselected tab is a flat area in the bar's colour, so it merges with the strip behind
        // it.
        painter.fillRect(r.ToQRect(), ZelColorToQColor(GetBarColor(), QGuiApplication::palette().color(QPalette::Button)));
    }
    if (caption.isEmpty())
        return;
    // The top inset of 4 without one at the bottom moves the centred caption two pixels down.
    const TZelRect text{r.Left + 3, r.Top + 4, r.Right - 3, r.Bottom};
    painter.save();
    painter.setClipRect(text.ToQRect());
    drawCentred(painter, text, caption);
    painter.restore();
}

void TZelRibbonStyleManager::PaintTabMenuButton(QPainter &painter, const TZelRect &client) const
{
    // Source and target are both 14 by 24, so the button is not stretched. One column stays free
    // at the right edge.
    blit(painter, GetBarBitmap(), {39, 0, 53, 24}, {client.Right - 15, 0, client.Right - 1, 24});
}

void TZelRibbonStyleManager::PaintTabBody(QPainter &painter, const TZelRect &r, bool contentFits,
                                          const TZelRect &tab, bool joined) const
{
    // The middle piece starts at x 6 and the joint is drawn in row 0, whatever r holds, so r is
    // expected to begin at (0, 0) of the painter.
    const QImage &atlas = GetBarBitmap();
    blit(painter, atlas, {0, 24, 5, 111}, {r.Left, r.Top, r.Left + 6, r.Bottom});
    // A body whose content fits ends with the border piece. Otherwise the plain middle piece runs
    // to the right edge and leaves the body open there.
    if (contentFits)
        blit(painter, atlas, {12, 24, 18, 111}, {r.Right - 6, r.Top, r.Right, r.Bottom});
    else
        blit(painter, atlas, {6, 24, 10, 111}, {r.Right - 6, r.Top, r.Right, r.Bottom});
    blit(painter, atlas, {6, 24, 10, 111}, {6, r.Top, r.Right - 6, r.Bottom});
    if (!joined)
        return;
    // Replaces the top border below the selected tab. For a tab from 10 to 50 the inside colour
    // covers columns 12 to 47, and the edge colour columns 11 and 48. The tab's x values must
    // therefore be given in the body's coordinates.
    const QColor inner = atlasPixel(atlas, 20, 24);
    const QColor edge = atlasPixel(atlas, 19, 24);
    // The pen's end point is not drawn.
    if (tab.Right - 3 >= tab.Left + 2)
        painter.fillRect(QRect(tab.Left + 2, 0, tab.Right - 2 - (tab.Left + 2), 1), inner);
    painter.fillRect(QRect(tab.Left + 1, 0, 1, 1), edge);
    painter.fillRect(QRect(tab.Right - 2, 0, 1, 1), edge);
}

void TZelRibbonStyleManager::PaintGroup(QPainter &painter, const TZelRect &r, const QString &caption) const
{
    const QImage &atlas = GetBarBitmap();
    // Built like the tab body, with the middle starting at x 6, so r is expected to begin at x 0.
    blit(painter, atlas, {35, 27, 40, 108}, {r.Left, r.Top, r.Left + 6, r.Bottom});
    blit(painter, atlas, {48, 27, 54, 108}, {r.Right - 6, r.Top, r.Right, r.Bottom});
    blit(painter, atlas, {41, 27, 47, 108}, {6, r.Top, r.Right - 6, r.Bottom});
    if (caption.isEmpty())
        return;
    // A copy, so the change of size does not reach the style's own font.
    QFont font = GetBarFont();
    font.setPointSize(TabFontSize);
    const TZelRect strip{6, r.Bottom - 17, r.Right - 6, r.Bottom - 1};
    painter.save();
    painter.setFont(font);
    painter.setPen(ZelColorToQColor(GetBarFontColor(), Qt::black));
    painter.setClipRect(strip.ToQRect());
    drawCentred(painter, strip, caption);
    painter.restore();
}

TZelRibbonStyleManager &ZelRibbonStyleManager()
{
    if (!gManager) {
        // The pointer is set before the styles are loaded, so a call made during loading returns
        // this manager and does not build a second one. Creation takes no lock: call it from the
        // GUI thread.
        gManager = new TZelRibbonStyleManager();
        gManager->LoadStyles();
        qAddPostRoutine(destroyManager);
    }
    return *gManager;
}

// Never creates the manager. Destructors need this: during shutdown ZelRibbonStyleManager would
// build a new one and read the style files again.
TZelRibbonStyleManager *ZelRibbonStyleManagerIfAlive()
{
    return gManager;
}

// ---------------------------------------------------------------------------------------------
// Hint window

void TZelRibbonHintWindow::Install()
{
    // Tool tip font and palette hold for the whole application, not for one window. ApplyStyle
    // calls this again, so tips follow a change of style; their text stays black in every style.
    QToolTip::setFont(ZelRibbonStyleManager().GetBarFont());
    QPalette pal = QToolTip::palette();
    pal.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(pal);
}

// ---------------------------------------------------------------------------------------------
// Base window

namespace {

// The plug-ins' view of a window; references do nothing, the window owns it.
class TRibbonFormView final : public TZelInterfacedObject<IZelRibbonForm>
{
public:
    explicit TRibbonFormView(TZelRibbonForm *form) : m_form(form) {}
    ~TRibbonFormView() override = default;

    TZelResult ZEL_STDCALL GetCaption(TZelText *value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { *value = ZelTextFrom(f.windowTitle()); });
    }
    TZelResult ZEL_STDCALL GetHeight(TZelVariant *value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { *value = ZelVariantInt32(f.height()); });
    }
    TZelResult ZEL_STDCALL GetLeft(TZelVariant *value) noexcept override
    {
        // In Qt x and y of a window include its frame, while width and height do not.
        return get([&](TZelRibbonForm &f) { *value = ZelVariantInt32(f.x()); });
    }
    TZelResult ZEL_STDCALL GetPosition(TZelVariant *value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { *value = ZelVariantInt32(f.WindowPosition()); });
    }
    TZelResult ZEL_STDCALL GetTop(TZelVariant *value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { *value = ZelVariantInt32(f.y()); });
    }
    TZelResult ZEL_STDCALL GetWidth(TZelVariant *value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { *value = ZelVariantInt32(f.width()); });
    }
    TZelResult ZEL_STDCALL GetModalResult(TZelVariant *value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { *value = ZelVariantInt32(f.ModalResult()); });
    }
    TZelResult ZEL_STDCALL ShowModal(TZelVariant *result) noexcept override
    {
        // Blocks the caller until the modal loop has ended; only then is the result written.
        return get([&](TZelRibbonForm &f) { *result = ZelVariantInt32(f.ShowModal()); });
    }
    TZelResult ZEL_STDCALL SetCaption(const TZelVariant &value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { f.setWindowTitle(ZelVariantToQVariant(value).toString()); });
    }
    TZelResult ZEL_STDCALL SetHeight(const TZelVariant &value) noexcept override
    {
        // QVariant turns a value that is not a number into 0, so such a value asks for a height of
        // 0. The other numeric setters convert in the same way.
        return get([&](TZelRibbonForm &f) { f.resize(f.width(), ZelVariantToQVariant(value).toInt()); });
    }
    TZelResult ZEL_STDCALL SetLeft(const TZelVariant &value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { f.move(ZelVariantToQVariant(value).toInt(), f.y()); });
    }
    TZelResult ZEL_STDCALL SetPosition(const TZelVariant &value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { f.SetWindowPosition(ZelVariantToQVariant(value).toInt()); });
    }
    TZelResult ZEL_STDCALL SetTop(const TZelVariant &value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { f.move(f.x(), ZelVariantToQVariant(value).toInt()); });
    }
    TZelResult ZEL_STDCALL SetWidth(const TZelVariant &value) noexcept override
    {
        return get([&](TZelRibbonForm &f) { f.resize(ZelVariantToQVariant(value).toInt(), f.height()); });
    }

private:
    // The methods of this view are noexcept, so an exception must not leave them. The body runs
    // inside ZelGuardedCall, and its result is what the caller gets.
    template <typename Body>
    TZelResult get(Body &&body) noexcept
    {
        return ZelGuardedCall([&] {
            if (!m_form)
                throw TZelException(QStringLiteral("The window is gone"));
            body(*m_form);
        });
    }
    // Becomes null when the window is destroyed; a later call then fails in get instead of
    // touching freed memory.
    QPointer<TZelRibbonForm> m_form;
};

} // namespace

TZelRibbonForm::TZelRibbonForm(QWidget *owner) : QDialog(owner), m_interface(new TRibbonFormView(this))
{
    // The first window creates the manager here and thereby loads the styles. Its own colours and
    // font are not set yet; AfterConstruction does that once the derived constructors have run.
    TZelRibbonHintWindow::Install();
    ZelRibbonStyleManager().Attach(this);
}

TZelRibbonForm::~TZelRibbonForm()
{
    // A window may outlive the manager at shutdown; then there is nothing to detach from.
    if (auto *m = ZelRibbonStyleManagerIfAlive())
        m->Detach(this);
}

void TZelRibbonForm::AfterConstruction()
{
    // Called from ShowModal and from the polish event, whichever comes first; the flag makes the
    // second call do nothing.
    if (m_constructed)
        return;
    m_constructed = true;
    ApplyStyle();
}

void TZelRibbonForm::ApplyStyle()
{
    const TZelRibbonStyleManager &m = ZelRibbonStyleManager();
    // Fallback colours come from the application's palette. The window's own palette may still
    // hold the colours of the previous style.
    const QPalette base = QApplication::palette(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ZelColorToQColor(m.GetAppColor(), base.color(QPalette::Window)));
    pal.setColor(QPalette::WindowText, ZelColorToQColor(m.GetAppFontColor(), base.color(QPalette::WindowText)));
    setPalette(pal);
    setFont(m.GetAppFont());
    TZelRibbonHintWindow::Install();
}

void TZelRibbonForm::ObserverUpdate(void *observed, TZelObserverChange, void *)
{
    if (observed == ZelRibbonStyleManagerIfAlive())
        ApplyStyle();
}

void TZelRibbonForm::SetModalResult(int modalResult)
{
    // Inside the modal loop a result other than mrNone closes the window at once. Outside it, or
    // with mrNone, the value is only stored.
    if (modalResult != mrNone && m_inModal)
        done(modalResult);
    else
        setResult(modalResult);
}

int TZelRibbonForm::ShowModal()
{
    AfterConstruction();
    // Removes the result of an earlier run, so a window can be shown again.
    setResult(mrNone);
    // Must be set before the loop starts, because SetModalResult and reject decide by it how to
    // close. It is cleared on an exception too, or later calls would act as if the loop were still
    // running.
    m_inModal = true;
    try {
        ZelUi().ExecModal(this);
    } catch (...) {
        m_inModal = false;
        throw;
    }
    m_inModal = false;
    return result();
}

bool TZelRibbonForm::event(QEvent *e)
{
    // Qt sends this event before a widget is first shown, so windows opened without ShowModal get
    // their style too.
    if (e->type() == QEvent::Polish)
        AfterConstruction();
    return QDialog::event(e);
}

void TZelRibbonForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; moving the window then would undo the user's placing. An embedded form is placed
    // by its parent.
    if (e->spontaneous() || !isWindow())
        return;
    // A dialog opens over the window it belongs to, whatever its mode: centred on the screen or
    // at its saved corner it lands far from that window, on a wide screen beside another program.
    if (parentWidget() && windowType() == Qt::Dialog && m_position != poMainFormCenter) {
        ZelCentreOverOwner(this);
        return;
    }
    QWidget *over = nullptr;
    // Reached by windows without a parent, by other window types and by poMainFormCenter.
    // Positions not listed leave the window where it is.
    switch (m_position) {
    case poMainFormCenter:
        over = ZelApplicationMainForm();
        break;
    case poOwnerFormCenter:
        over = parentWidget() ? parentWidget()->window() : nullptr;
        break;
    case poScreenCenter:
    case poDesktopCenter:
    case poWorkAreaCenter:
        break;
    default:
        return;
    }
    QRect area;
    // The main window cannot be centred over itself. It uses the screen, as does a window whose
    // reference window does not exist.
    if (over && over != this)
        area = over->frameGeometry();
    else if (QScreen *s = screen())
        area = s->availableGeometry();
    // On an available area of 1920 x 1080 at (0, 0) the centre is (959, 539), so a window of 400 x
    // 300 moves to (759, 389).
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void TZelRibbonForm::keyPressEvent(QKeyEvent *e)
{
    // Passes over QDialog's handler on purpose of behaviour: there Enter would press the default
    // button and Escape would reject the dialog.
    QWidget::keyPressEvent(e);
}

void TZelRibbonForm::reject()
{
    // QDialog's close event also ends here, so closing a modal window by its frame gives mrCancel
    // to the caller of ShowModal.
    if (m_inModal)
        done(mrCancel);
    else
        QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Main window and the registry of commands

namespace {
QPointer<QWidget> gMainForm;
// AddAction stores the category under this property name and ZelActionCategory reads it back.
const char *const kCategoryProperty = "ZelCategory";
} // namespace

QWidget *ZelApplicationMainForm()
{
    return gMainForm.data();
}

void SetZelApplicationMainForm(QWidget *form)
{
    gMainForm = form;
}

TZelRibbonMainForm::TZelRibbonMainForm(QWidget *owner) : TZelRibbonForm(owner)
{
    // The first main window keeps the role; one created while it lives does not replace it.
    if (!gMainForm)
        gMainForm = this;
    setObjectName(QStringLiteral("MainForm"));
}

TZelRibbonMainForm::~TZelRibbonMainForm()
{
    // Cleared here, not by QPointer: lookups during the rest of the destruction find nothing.
    if (gMainForm == this)
        gMainForm = nullptr;
}

QAction *TZelRibbonMainForm::AddAction(const QString &name, const QString &caption, const QString &category,
                                       const QString &shortCutText)
{
    // A name is registered once, without regard to case. A second call returns the first action
    // unchanged and ignores the caption, category and shortcut passed with it.
    if (QAction *existing = FindRegisteredAction(name))
        return existing;
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // Letters, digits and underscores only, with no digit in front: "FileOpen" passes, while
    // "2Open", "File-Open" and an empty name throw.
    if (!validName.match(name).hasMatch())
        throw TZelException(QStringLiteral("'%1' is not a valid component name").arg(name));
    auto *action = new QAction(this);
    action->setText(caption);
    action->setProperty(kCategoryProperty, category);
    action->setObjectName(name);
    action->setToolTip(caption);
    if (!shortCutText.isEmpty())
        action->setShortcut(ZelShortCutToKeySequence(TextToShortCut(shortCutText)));
    // The guard keeps exceptions of a handler from travelling through Qt's event loop. With the
    // window as context the connection ends together with it.
    connect(action, &QAction::triggered, this, [this, action] { ZelRunGuarded(this, [&] { ActionExecute(action); }); });
    // Adding the action to the window lets its shortcut work even when no menu or button shows it.
    addAction(action);
    m_actions.append(action);
    return action;
}

QAction *TZelRibbonMainForm::FindRegisteredAction(const QString &name) const
{
    for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it)
        if ((*it)->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return *it;
    return nullptr;
}

// Does nothing here; each triggered action of this window arrives at this method.
void TZelRibbonMainForm::ActionExecute(QAction *) {}
void TZelRibbonMainForm::ActiveObjectChanged() {}
void TZelRibbonMainForm::RegisterActions() {}

void ZelRunGuarded(QWidget *owner, const std::function<void()> &work)
{
    // Shows a std::exception to the user and then returns normally, so the caller cannot tell that
    // the work failed. Other exception types pass through.
    try {
        work();
    } catch (const std::exception &e) {
        ZelShowError(owner, ZelAppCaption(), ZelExceptionMessage(e));
    }
}

QAction *FindAction(const QString &name)
{
    // Gives null when there is no main window, and also when the registered one is a plain widget
    // without a registry.
    auto *main = qobject_cast<TZelRibbonMainForm *>(ZelApplicationMainForm());
    return main ? main->FindRegisteredAction(name) : nullptr;
}

bool IsActionEnabled(const QString &name)
{
    QAction *action = FindAction(name);
    // An unknown name counts as disabled.
    return action && action->isEnabled();
}

QString ZelActionCategory(const QAction *action)
{
    // An action without the property gives an empty string, just like a null action.
    return action ? action->property(kCategoryProperty).toString() : QString();
}
