#pragma once
// A blank is the page template documents are laid out on: the page (format, orientation,
// size, padding, colour, background, style) and sections of positioned fields.
// Lengths are in 0.01 mm, border widths in 0.01 pt, colours 0x00BBGGRR.
// Changes are batched: the blank fires OnChange once per outermost BeginUpdate/EndUpdate.
#include "document/ZelFormula.h"
#include "document/ZelMrgn.h"
#include "document/ZelPdn.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelTextUtils.h"

#include <QByteArray>
#include <QMultiHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <pugixml.hpp>

class QIODevice;

enum TZelPageFormat : int { pfA0, pfA1, pfA2, pfA3, pfA4, pfA5, pfA6, pfA7, pfA8, pfCustom };
// How the background picture fills the page.
enum TZelPageBgMode : int { pbmStretch, pbmProportional, pbmTexture };
enum TZelPageStyle : int { psNone, psBackground, psDataBackground, psGrid, psLine, psLineSchool };
enum TZelSectionMode : int {
    smDocHeader,
    smPageHeader,
    smPageBodyFixed,
    smPageBodyList,
    smPageBodyStretch,
    smSpaceFilling,
    smPageFooter,
    smPageFooterFirst
};
// Plain text, text flowing through the continuation records of a list section, date, number.
enum TZelFieldStyle : int { fsString, fsList, fsDate, fsNum };
enum TZelPrinterOrientation : int { poPortrait, poLandscape, poReverseLandscape, poReversePortrait };

// One row of the page format table; sides in 0.01 mm.
struct TZelPageSize
{
    int LongSide;
    int ShortSide;
    const char *Caption; // UTF-8
};
const TZelPageSize &ZelPageSize(TZelPageFormat format);

bool IsBodyMode(TZelSectionMode mode);
// Equal when only the case of Latin letters differs; other characters compare exactly.
bool ZelSameTextLatin(const QString &a, const QString &b);
// The text with its Latin letters upper-cased and every other character kept.
QString ZelUpperLatin(const QString &text);

// The font of a field as the blank keeps it.
struct TZelFieldFont
{
    QString Name = QStringLiteral("Arial");
    int Size = 12; // points
    int Color = 0;
    TZelFontStyles Style;
    int Orientation = 0; // tenths of a degree, counter-clockwise
    bool operator==(const TZelFieldFont &other) const = default;
};

// An owned list of items with batched change reports: while the list is inside its own
// BeginUpdate, item reports are held back and one report follows the outermost EndUpdate.
template <class TItem>
class TZelOwnedCollection : public TZelPersistent
{
public:
    TZelOwnedCollection() = default;
    TZelOwnedCollection(const TZelOwnedCollection &) = delete;
    TZelOwnedCollection &operator=(const TZelOwnedCollection &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at a 0-based index; null outside the list.
    TItem *Items(int index) const
    {
        return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
    }
    int IndexOf(const TItem *item) const
    {
        for (int i = 0; i < Count(); ++i)
            if (FItems[static_cast<size_t>(i)].get() == item)
                return i;
        return -1;
    }
    void Delete(int index)
    {
        if (index < 0 || index >= Count())
            return;
        std::unique_ptr<TItem> item = std::move(FItems[static_cast<size_t>(index)]);
        FItems.erase(FItems.begin() + index);
        FNames.remove(NameKey(item->Name()), item.get());
        item.reset();
        Changed();
    }
    // Frees the items from the last to the first; one report.
    void Clear()
    {
        if (FItems.empty())
            return;
        TZelUpdateScope batch(*this);
        while (!FItems.empty())
            PopLast();
    }

    // A change of the list as a whole.
    void Changed() override
    {
        if (UpdateCount() == 0)
            Update(nullptr);
    }
    // Reported by an item after it changed.
    void ItemChanged(TItem *item)
    {
        if (UpdateCount() == 0)
            Update(item);
    }
    // Reported by an item whose name changed, so that name lookups need no walk of the list.
    void NameChanged(TItem *item, const QString &oldName, const QString &newName)
    {
        FNames.remove(NameKey(oldName), item);
        FNames.insert(NameKey(newName), item);
    }

protected:
    // Takes the item into the list; its running number.
    int Register(TItem *item)
    {
        FItems.emplace_back(item);
        return FNextId++;
    }
    // Called with the item, or with null for a change of the whole list.
    virtual void Update(TItem *item) = 0;
    // For destructors: frees every item without reporting anything.
    void DestroyItems()
    {
        ++FUpdateCount;
        while (!FItems.empty())
            PopLast();
    }
    // Names that compare equal have equal keys.
    virtual QString NameKey(const QString &name) const = 0;
    // True when an item other than item has a name equal to name.
    bool NamedOtherThan(const TItem *item, const QString &name) const
    {
        for (const TItem *other : ItemsNamed(name))
            if (other != item)
                return true;
        return false;
    }
    // The items whose name has the key of name, in list order.
    std::vector<TItem *> ItemsNamed(const QString &name) const
    {
        std::vector<TItem *> items;
        for (TItem *item : FNames.values(NameKey(name)))
            items.push_back(item);
        if (items.size() > 1)
            std::sort(items.begin(), items.end(),
                      [this](const TItem *a, const TItem *b) { return IndexOf(a) < IndexOf(b); });
        return items;
    }

    // The first item in list order whose name has the key of name and that accept takes,
    // found without a list of them all (a load looks a section up for every record).
    template <typename Accept>
    TItem *FirstNamed(const QString &name, Accept accept) const
    {
        TItem *first = nullptr;
        const auto [from, to] = FNames.equal_range(NameKey(name));
        for (auto it = from; it != to; ++it)
            if (accept(*it) && (!first || IndexOf(*it) < IndexOf(first)))
                first = *it;
        return first;
    }

private:
    void PopLast()
    {
        std::unique_ptr<TItem> item = std::move(FItems.back());
        FItems.pop_back();
        FNames.remove(NameKey(item->Name()), item.get());
        item.reset();
    }

    std::vector<std::unique_ptr<TItem>> FItems;
    QMultiHash<QString, TItem *> FNames;
    // Never reset, so default names keep counting after Clear.
    int FNextId = 0;
};

class TZelFields;
class TZelSectionItem;
class TZelSections;
class TZelCustomBlank;

class TZelFieldItem
{
public:
    // A new field at the end of collection (when given), with the default name "FieldN".
    explicit TZelFieldItem(TZelFields *collection);
    // Leaves its anchor, and leaves its dependents unanchored (their Left and Top stay).
    virtual ~TZelFieldItem();
    TZelFieldItem(const TZelFieldItem &) = delete;
    TZelFieldItem &operator=(const TZelFieldItem &) = delete;

    // Copies everything but the name within one collection; the anchor by name.
    virtual void Assign(const TZelFieldItem &source);

    TZelFields *Collection() const { return FCollection; }
    int ID() const { return FID; }
    int Index() const;

    TZelAlignment Align() const { return FAlign; }
    void SetAlign(TZelAlignment value);
    // The field this one's position is relative to; a field that would close a cycle is refused.
    TZelFieldItem *AnchorField() const { return FAnchorField; }
    void SetAnchorField(TZelFieldItem *value);
    // The fields anchored to this one, in the order they were anchored.
    const std::vector<TZelFieldItem *> &Dependents() const { return FDependents; }
    int Color() const { return FColor; }
    void SetColor(int value);
    bool Editable() const { return FEditable; }
    void SetEditable(bool value);
    const TZelFieldFont &Font() const { return FFont; }
    void SetFont(const TZelFieldFont &value);
    // Parsed when set; an unknown function name raises, leaving the text stored unparsed.
    const QString &Formula() const { return FFormula; }
    void SetFormula(const QString &value);
    const TZelFormulaItem *ParsedFormula() const { return FParsedFormula.get(); }
    int Height() const { return FHeight; }
    void SetHeight(int value);
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &value) { FHint = value; }
    TZelLayout Layout() const { return FLayout; }
    void SetLayout(TZelLayout value);
    int Left() const { return FLeft; }
    void SetLeft(int value);
    const QStringList &Lines() const { return FLines; }
    void SetLines(const QStringList &value);
    TZelMargin &Margin() { return FMargin; }
    const TZelMargin &Margin() const { return FMargin; }
    // Unique in the section after full upper-casing; a change of case alone is not stored.
    const QString &Name() const { return FName; }
    void SetName(const QString &value);
    TZelPadding &Padding() { return FPadding; }
    const TZelPadding &Padding() const { return FPadding; }
    TZelFieldStyle Style() const { return FStyle; }
    void SetStyle(TZelFieldStyle value);
    const QString &TextFormat() const { return FTextFormat; }
    void SetTextFormat(const QString &value) { FTextFormat = value; }
    // The byte that stands for a line break in the field's text; 0 for none.
    quint8 TextSeparator() const { return FTextSeparator; }
    void SetTextSeparator(quint8 value) { FTextSeparator = value; }
    int Top() const { return FTop; }
    void SetTop(int value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    int Width() const { return FWidth; }
    void SetWidth(int value);

    // Left and Top plus those of the anchor chain.
    int AbsoluteLeft() const;
    int AbsoluteTop() const;

protected:
    virtual void CheckName(const QString &name) const;
    bool NameExists(const QString &name) const;
    void ReportChange();

private:
    template <class T>
    void Store(T &member, const T &value);
    void Rename(const QString &value);
    // True when field is this one or anchored to it, directly or through others.
    bool HasInTree(const TZelFieldItem *field) const;

    TZelFields *FCollection = nullptr;
    int FID = 0;
    TZelAlignment FAlign = TZelAlignment::Left;
    std::vector<TZelFieldItem *> FDependents;
    TZelFieldItem *FAnchorField = nullptr;
    int FColor = 0xFFFFFF;
    bool FEditable = true;
    TZelFieldFont FFont;
    QString FFormula;
    std::unique_ptr<TZelFormulaItem> FParsedFormula;
    int FHeight = 100;
    QString FHint;
    TZelLayout FLayout = TZelLayout::Top;
    int FLeft = 0;
    QStringList FLines;
    TZelMargin FMargin;
    QString FName;
    TZelPadding FPadding;
    TZelFieldStyle FStyle = fsString;
    QString FTextFormat;
    quint8 FTextSeparator = 0;
    int FTop = 0;
    bool FTransparent = false;
    bool FVisible = true;
    int FWidth = 100;
};

class TZelFields : public TZelOwnedCollection<TZelFieldItem>
{
public:
    explicit TZelFields(TZelSectionItem *owner = nullptr) : FOwner(owner) {}
    ~TZelFields() override;

    TZelSectionItem *Owner() const { return FOwner; }
    TZelFieldItem *Add();
    // Latin letters compared without case; null when none.
    TZelFieldItem *FindByName(const QString &name) const;
    // Clears, then copies the source fields in order.
    void Assign(const TZelFields &source);

    std::function<void(TZelFieldItem *item)> OnChange;

protected:
    void Update(TZelFieldItem *item) override;
    virtual void DoChange(TZelFieldItem *item);
    // Field names are unique after full upper-casing.
    QString NameKey(const QString &name) const override { return name.toUpper(); }

private:
    friend class TZelFieldItem;
    TZelSectionItem *FOwner;
};

class TZelSectionItem
{
public:
    // A new section at the end of collection (when given), with the default name "SectionN".
    explicit TZelSectionItem(TZelSections *collection);
    virtual ~TZelSectionItem();
    TZelSectionItem(const TZelSectionItem &) = delete;
    TZelSectionItem &operator=(const TZelSectionItem &) = delete;

    // A copy within the same collection keeps its own name.
    virtual void Assign(const TZelSectionItem &source);

    TZelSections *Collection() const { return FCollection; }
    int ID() const { return FID; }
    int Index() const;

    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &value) { FCaption = value; }
    // An extension section's records always follow a record of the section naming it.
    bool Extension() const { return FExtension; }
    void SetExtension(bool value) { FExtension = value; }
    const QString &ExtensionName() const { return FExtensionName; }
    void SetExtensionName(const QString &value) { FExtensionName = value; }
    // Lines a record of this section counts for in the line numbering of a page.
    int FatIndex() const { return FFatIndex; }
    void SetFatIndex(int value) { FFatIndex = value; }
    TZelFields &Fields() { return *FFields; }
    const TZelFields &Fields() const { return *FFields; }
    void SetFields(const TZelFields &value) { FFields->Assign(value); }
    // The room the section reserves on the page.
    int FixedHeight() const { return FFixedHeight; }
    void SetFixedHeight(int value);
    // The height the section draws in.
    int Height() const { return FHeight; }
    void SetHeight(int value);
    // Header, footer and space-filling modes occur once per blank; body modes repeat.
    TZelSectionMode Mode() const { return FMode; }
    void SetMode(TZelSectionMode value);
    // Unique in the blank, Latin letters compared without case.
    const QString &Name() const { return FName; }
    void SetName(const QString &value);

    virtual void CheckMode(TZelSectionMode mode) const;
    virtual void CheckName(const QString &name) const;

protected:
    bool NameExists(const QString &name) const;
    void ReportChange();

private:
    void Rename(const QString &value);

    TZelSections *FCollection = nullptr;
    int FID = 0;
    QString FCaption;
    bool FExtension = false;
    QString FExtensionName;
    int FFatIndex = 1;
    std::unique_ptr<TZelFields> FFields;
    int FFixedHeight = 100;
    int FHeight = 100;
    TZelSectionMode FMode = smPageBodyFixed;
    QString FName;
};

class TZelSections : public TZelOwnedCollection<TZelSectionItem>
{
public:
    explicit TZelSections(TZelCustomBlank *owner = nullptr) : FOwner(owner) {}
    ~TZelSections() override;

    TZelCustomBlank *Owner() const { return FOwner; }
    TZelSectionItem *Add();
    // For a top or bottom mode the first section with it; null for body and space-filling modes.
    TZelSectionItem *FindByMode(TZelSectionMode mode) const;
    // The first body section of that name, Latin letters compared without case.
    TZelSectionItem *FindBodyByName(const QString &name) const;
    // 0 top, 1 body, 2 bottom; raises "Unknown mode!" for any other mode.
    static int ModeToPart(TZelSectionMode mode);
    // Clears, then copies the source sections in order.
    void Assign(const TZelSections &source);

    // Also batches the fields of every section.
    void BeginUpdate() override;
    void EndUpdate() override;

    std::function<void(TZelFieldItem *item)> OnFieldsChange;
    std::function<void(TZelSectionItem *item)> OnChange;

protected:
    void Update(TZelSectionItem *item) override;
    virtual void DoChange(TZelSectionItem *item);
    virtual void DoFieldsChange(TZelFieldItem *item);
    // Section names are unique when only the case of Latin letters is ignored.
    QString NameKey(const QString &name) const override;

private:
    friend class TZelSectionItem;
    TZelCustomBlank *FOwner;
};

class TZelCustomBlank : public TZelPersistent
{
public:
    // A4 portrait, white, no sections; OnChange is not fired while constructing.
    TZelCustomBlank();
    // Clear (one OnChange when assigned), then the parts are freed.
    ~TZelCustomBlank() override;
    TZelCustomBlank(const TZelCustomBlank &) = delete;
    TZelCustomBlank &operator=(const TZelCustomBlank &) = delete;

    // Copies every property, section and field; one OnChange.
    virtual void Assign(const TZelCustomBlank &source);
    // Page properties to their defaults, no sections, no background; Padding stays.
    void Clear();

    // Also batches the padding.
    void BeginUpdate() override;
    void EndUpdate() override;
    void Changed() override;

    // The background as JPEG data; empty for none.
    const QByteArray &Background() const { return FBackground; }
    // The decoded background; a null image for none.
    const QImage &BackgroundImage() const { return FBackgroundImage; }
    // Raises "Invalid background picture!" for data that is not a readable JPEG image.
    void SetBackground(const QByteArray &jpeg);
    TZelPageBgMode BackgroundMode() const { return FBackgroundMode; }
    void SetBackgroundMode(TZelPageBgMode value);
    // At most 150 characters; longer texts are cut.
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    int Color() const { return FColor; }
    void SetColor(int value);
    TZelPageFormat Format() const { return FFormat; }
    void SetFormat(TZelPageFormat value);
    // The page size: the format's sides by orientation, the stored values for pfCustom.
    int Width() const;
    int Height() const;
    // Negative values are ignored; the stored value takes effect for pfCustom.
    void SetWidth(int value);
    void SetHeight(int value);
    int StoredWidth() const { return FWidth; }
    int StoredHeight() const { return FHeight; }
    // At most 32 characters; longer texts are cut.
    const QString &ID() const { return FID; }
    void SetID(const QString &value);
    TZelPrinterOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TZelPrinterOrientation value);
    TZelPadding &Padding() { return *FPadding; }
    const TZelPadding &Padding() const { return *FPadding; }
    TZelSections &Sections() { return *FSections; }
    const TZelSections &Sections() const { return *FSections; }
    TZelPageStyle Style() const { return FStyle; }
    void SetStyle(TZelPageStyle value);
    // Negative values are ignored.
    int Version() const { return FVersion; }
    void SetVersion(int value);

    // MD5 (32 upper-case hexadecimal digits) of the byte-order mark followed by the XML.
    QString Hash() const;

    // The XML form.
    void SaveToStream(QIODevice &stream) const;
    QByteArray SaveToXml() const;
    // Appends a "Blank" element to parent, or to the document when parent is null.
    void WriteXml(pugi::xml_document &xml, pugi::xml_node parent) const;
    // A root that is missing or not "Blank" leaves the blank unchanged; text that is not
    // well-formed XML raises and also leaves it unchanged.
    void LoadFromStream(QIODevice &stream);
    void LoadFromXml(const QByteArray &data);
    void LoadFromFile(const QString &fileName);
    // Reads a "Blank" element; anything else is ignored.
    void ReadXml(const pugi::xml_document &xml, const pugi::xml_node &element);

    // A blank of more sections or fields than this is no blank of ours, however its text is
    // laid out: it is refused before anything of it is read ("Invalid blank format!"), and so is
    // a text beyond what TZelXmlBudget lets one load parse. Far beyond any page template.
    static constexpr int MaxSections = 1000;
    static constexpr int MaxFields = 50000;
    // A field's formula, and the formulas of all fields together, in UTF-8 bytes; every other
    // value within ZelMaxXmlTextBytes. A formula people write is a few hundred bytes.
    static constexpr qint64 MaxFormulaBytes = TZelCustomFormulaCalc::MaxTextBytes;
    static constexpr qint64 MaxFormulasBytes = 1 << 20;
    // Whether the "Section" and "Field" elements of a "Blank" element, and its values, stay
    // within them.
    static bool WithinBounds(const pugi::xml_node &element);

    std::function<void(TZelCustomBlank *sender)> OnChange;

protected:
    virtual void BackgroundChange();
    virtual void FieldsChange();
    virtual void PaddingChange();
    virtual void SectionsChange();

private:
    template <class T>
    void Store(T &member, const T &value);
    void ReadProperties(const pugi::xml_node &properties);
    void ReadSections(const pugi::xml_node &sections);

    QByteArray FBackground;
    QImage FBackgroundImage;
    TZelPageBgMode FBackgroundMode = pbmProportional;
    QString FCaption;
    int FColor = 0xFFFFFF;
    TZelPageFormat FFormat = pfA4;
    int FHeight = 29700;
    QString FID;
    TZelPrinterOrientation FOrientation = poPortrait;
    std::unique_ptr<TZelPadding> FPadding;
    std::unique_ptr<TZelSections> FSections;
    TZelPageStyle FStyle = psNone;
    int FVersion = 0;
    int FWidth = 21000;
};

class TZelBlank : public TZelCustomBlank
{
};

// ---------------------------------------------------------------------------------------
// Transform schemes: which section and field of one blank becomes which of another, when
// records are carried from a document on one blank onto another blank.

struct TTransformSchemeField
{
    QString From; // source section "/" source field
    QString To;   // target field, or target section "/" target field
};

struct TTransformSchemeSection
{
    QString From; // a source section name, or several joined with "/"
    QString To;   // the target section name
    std::vector<TTransformSchemeField> Fields;
};

class TZelBlankTransforms;

class TZelBlankTransformScheme
{
public:
    // Joins the end of owner's list (when given), which then owns the scheme.
    explicit TZelBlankTransformScheme(TZelBlankTransforms *owner = nullptr);
    // Leaves its owner's list.
    ~TZelBlankTransformScheme();
    TZelBlankTransformScheme(const TZelBlankTransformScheme &) = delete;
    TZelBlankTransformScheme &operator=(const TZelBlankTransformScheme &) = delete;

    // Identifiers of the source and target blanks, each held once (case-insensitive).
    const QStringList &From() const { return FFrom; }
    const QStringList &To() const { return FTo; }
    const std::vector<TTransformSchemeSection> &Sections() const { return FSections; }
    TZelBlankTransforms *Owner() const { return FOwner; }
    void SetOwner(TZelBlankTransforms *owner);

    void Clear();
    // Raises TZelException for text that is not well-formed XML.
    void LoadFromStream(QIODevice &stream);
    void LoadFromXml(const QByteArray &data);
    // Reads a "TransformScheme" element; anything else leaves the scheme as it was.
    void ReadXml(const pugi::xml_document &xml, const pugi::xml_node &root);

    // The target section of a source section, upper-cased; empty without a mapping.
    QString MapSection(const QString &sectionName) const;
    // True with the target field and section of a mapped source field; false with both empty.
    bool MapField(const QString &sectionName, const QString &fieldName, QString &toField, QString &toSection) const;

private:
    const TTransformSchemeSection *FindSection(const QString &name) const;

    QStringList FFrom;
    QStringList FTo;
    std::vector<TTransformSchemeSection> FSections;
    TZelBlankTransforms *FOwner = nullptr;
};

class TZelBlankTransforms
{
public:
    TZelBlankTransforms() = default;
    ~TZelBlankTransforms();
    TZelBlankTransforms(const TZelBlankTransforms &) = delete;
    TZelBlankTransforms &operator=(const TZelBlankTransforms &) = delete;

    int Count() const { return static_cast<int>(FSchemes.size()); }
    TZelBlankTransformScheme *Items(int index) const;
    // The first scheme, in list order, for this pair of blank identifiers (case-insensitive).
    TZelBlankTransformScheme *FindScheme(const QString &blankFrom, const QString &blankTo) const;
    // Frees every scheme, the last first.
    void Clear();

private:
    friend class TZelBlankTransformScheme;
    std::vector<TZelBlankTransformScheme *> FSchemes;
};

// How a document asks its owner for the scheme from one blank to another (null for none).
using TZelBlankTransformSchemeEvent =
    std::function<void(const QString &blankFrom, const QString &blankTo, TZelBlankTransformScheme *&scheme)>;
