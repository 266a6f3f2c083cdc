/*
 * Holds the model of a page form, a blank made of sections that hold fields, along with its XML
 * form and the schemes that map the fields of one blank to another. A change climbs from field to
 * section to blank and ends in TZelCustomBlank::Changed, which is silent while an update is open.
 * Names are unique within a collection, and a field's position counts from its anchor, so anchors
 * must form no cycle. Reading checks the bounds first, fills a separate blank and takes it over
 * whole; writing puts an anchor before the fields that hang on it.
 */
#include "document/ZelBlank.h"

#include "document/ZelDocAttrs.h"
#include "document/ZelXml.h"
#include "foundation/ZelException.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Lengths are in 0.01 mm, so 29700 is 297 mm. The position in the table is the numeric value of
// the format, so the order must follow TZelPageFormat. The last entry stands for the custom format
// and has no size of its own.
const std::array<TZelPageSize, 10> PageSizes = {{
    {118900, 84100, "А0"},
    {84100, 59400, "А1"},
    {59400, 42000, "А2"},
    {42000, 29700, "А3"},
    {29700, 21000, "А4"},
    {21000, 14800, "А5"},
    {14800, 10500, "А6"},
    {10500, 7400, "А7"},
    {7400, 5200, "А8"},
    {0, 0, "Пользовательский"},
}};

const QString InvalidName = QStringLiteral("Invalid name!");
const QString InvalidMode = QStringLiteral("Invalid mode!");
const QString InvalidBlankFormat = QStringLiteral("Invalid blank format!");

// The first count characters (code points, not UTF-16 units).
QString cutToCharacters(const QString &text, int count)
{
    // Counts a surrogate pair as one character so that the cut never splits it: with a count of 2,
    // a letter, a character outside the basic plane and another letter are cut to three units. A
    // high surrogate at the very end counts as one unit.
    qsizetype units = 0;
    for (int i = 0; i < count && units < text.size(); ++i)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

// A name from the format base + number; while taken, base_1, base_2, ...
template <class TExists>
QString defaultName(const QString &base, const TExists &exists)
{
    // Each try starts again from base: if Field7 and Field7_1 are taken, the result is Field7_2,
    // not Field7_1_2.
    QString name = base;
    for (int counter = 1; exists(name); ++counter)
        name = QStringLiteral("%1_%2").arg(base).arg(counter);
    return name;
}

} // namespace

const TZelPageSize &ZelPageSize(TZelPageFormat format)
{
    // A value outside the table takes the nearest end: -1 gives the first entry, 1000 the custom
    // one with its zero sides.
    const int index = std::clamp(static_cast<int>(format), 0, static_cast<int>(PageSizes.size()) - 1);
    return PageSizes[static_cast<size_t>(index)];
}

// Tells apart the modes that may repeat within a blank. CheckMode lets any other mode occur once.
bool IsBodyMode(TZelSectionMode mode)
{
    return mode == smPageBodyFixed || mode == smPageBodyList || mode == smPageBodyStretch;
}

QString ZelUpperLatin(const QString &text)
{
    QString result = text;
    // Raises only a to z. Cyrillic and other letters stay as they are, which makes this a narrower
    // folding than QString::toUpper.
    for (QChar &c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

bool ZelSameTextLatin(const QString &a, const QString &b)
{
    // Compared in place: field lookups by name run for every field a document reads.
    if (a.size() != b.size())
        return false;
    // Must fold exactly as ZelUpperLatin does. Names that one of them takes as equal and the other
    // as different would be found by one lookup and missed by another.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upper(a.at(i).unicode()) != upper(b.at(i).unicode()))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Fields

TZelFieldItem::TZelFieldItem(TZelFields *collection) : FCollection(collection)
{
    // Margin and padding are changed through their own setters, past those of the field, so their
    // events have to be passed on here.
    FMargin.OnChange = [this](TZelMargin *) { ReportChange(); };
    FPadding.OnChange = [this](TZelPadding *) { ReportChange(); };
    // A field without a collection stands alone: it gets no id and no name and reports to nobody.
    if (!FCollection)
        return;
    // Register comes first because the default name is made from the id it returns. NameChanged
    // then enters the name, with an empty old name as there was none.
    FID = FCollection->Register(this);
    FName = defaultName(QStringLiteral("Field%1").arg(FID), [this](const QString &n) { return NameExists(n); });
    FCollection->NameChanged(this, QString(), FName);
}

TZelFieldItem::~TZelFieldItem()
{
    // The field is already out of its list: it reports nothing of its own end.
    FCollection = nullptr;
    // Takes this field out of its anchor's list of dependents, which would otherwise keep a
    // pointer to freed memory.
    SetAnchorField(nullptr);
    // Each call removes the last dependent from FDependents, so the loop ends. The dependents keep
    // their own Left and Top, which no longer have this field's position added.
    while (!FDependents.empty())
        FDependents.back()->SetAnchorField(nullptr);
}

int TZelFieldItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TZelFieldItem::ReportChange()
{
    if (FCollection)
        FCollection->ItemChanged(this);
}

template <class T>
void TZelFieldItem::Store(T &member, const T &value)
{
    // Setting an equal value is no change and raises no event.
    if (member == value)
        return;
    member = value;
    ReportChange();
}

void TZelFieldItem::SetAlign(TZelAlignment value)
{
    Store(FAlign, value);
}

void TZelFieldItem::SetAnchorField(TZelFieldItem *value)
{
    // A refused anchor is dropped silently and the old one stays. With B anchored to A, anchoring
    // A to B does nothing.
    if (value == FAnchorField || value == this)
        return;
    // A chain that came back here would make the absolute position endless.
    if (value && HasInTree(value))
        return;
    if (FAnchorField) {
        // Dependents leave mostly from the back (a field freeing its dependents): search there first.
        auto &list = FAnchorField->FDependents;
        const auto found = std::find(list.rbegin(), list.rend(), this);
        // The base of a reverse iterator is the element after the one it points at, hence the step
        // with next: for the last element the plain base would be the end of the list.
        if (found != list.rend())
            list.erase(std::next(found).base());
    }
    FAnchorField = value;
    // Both ends of the link are kept in step. The destructor and HasInTree rely on FDependents
    // listing the fields whose FAnchorField points here, each once.
    if (value && std::find(value->FDependents.begin(), value->FDependents.end(), this) == value->FDependents.end())
        value->FDependents.push_back(this);
    ReportChange();
}

void TZelFieldItem::SetColor(int value)
{
    Store(FColor, value);
}

void TZelFieldItem::SetEditable(bool value)
{
    Store(FEditable, value);
}

void TZelFieldItem::SetFont(const TZelFieldFont &value)
{
    Store(FFont, value);
}

void TZelFieldItem::SetFormula(const QString &value)
{
    if (value == FFormula)
        return;
    // The old parse is dropped before the new text is parsed, so a failing Parse cannot leave the
    // old formula's tree beside the new text. An empty formula has no tree. Unlike most setters
    // here, this one reports no change.
    FFormula = value;
    FParsedFormula.reset();
    if (!value.isEmpty())
        FParsedFormula = TZelCustomFormulaCalc::Parse(value);
}

void TZelFieldItem::SetHeight(int value)
{
    // A negative height is ignored and the old one stays; zero is accepted.
    if (value >= 0)
        Store(FHeight, value);
}

void TZelFieldItem::SetLayout(TZelLayout value)
{
    Store(FLayout, value);
}

void TZelFieldItem::SetLeft(int value)
{
    Store(FLeft, value);
}

void TZelFieldItem::SetLines(const QStringList &value)
{
    Store(FLines, value);
}

bool TZelFieldItem::NameExists(const QString &name) const
{
    // A field without a collection has no neighbours, so any name is free.
    return FCollection && FCollection->NamedOtherThan(this, name);
}

void TZelFieldItem::CheckName(const QString &name) const
{
    if (NameExists(name))
        throw TZelException(InvalidName);
}

void TZelFieldItem::SetName(const QString &value)
{
    // Case does not count: renaming Total to TOTAL is taken as no change, and Total stays.
    if (value.toUpper() == FName.toUpper())
        return;
    CheckName(value);
    Rename(value);
    ReportChange();
}

void TZelFieldItem::Rename(const QString &value)
{
    // The old name is kept because NameChanged needs both to move the entry in the name index.
    // Nothing is checked here, so callers run CheckName first.
    const QString old = FName;
    FName = value;
    if (FCollection)
        FCollection->NameChanged(this, old, FName);
}

void TZelFieldItem::SetStyle(TZelFieldStyle value)
{
    Store(FStyle, value);
}

void TZelFieldItem::SetTop(int value)
{
    Store(FTop, value);
}

void TZelFieldItem::SetTransparent(bool value)
{
    Store(FTransparent, value);
}

void TZelFieldItem::SetVisible(bool value)
{
    Store(FVisible, value);
}

void TZelFieldItem::SetWidth(int value)
{
    if (value >= 0)
        Store(FWidth, value);
}

bool TZelFieldItem::HasInTree(const TZelFieldItem *field) const
{
    // Walks up from field and down through this field's dependents by turns: either walk
    // ending decides, so the cost is that of the shorter one, and building a long chain
    // one link at a time stays linear.
    const TZelFieldItem *up = field;
    // Tells whether field is this one or hangs below it. With C anchored to B and B to A, asking A
    // about C steps up from C to B and then to A and answers true. For a field without an anchor
    // the upward walk runs out after one step and the answer is false.
    std::vector<const TZelFieldItem *> down{this};
    size_t nextDown = 0;
    for (;;) {
        if (!up)
            return false;
        if (up == this)
            return true;
        up = up->FAnchorField;
        // This field and its dependents have all been looked at without meeting field.
        if (nextDown >= down.size())
            return false;
        const TZelFieldItem *item = down[nextDown++];
        if (item == field)
            return true;
        down.insert(down.end(), item->FDependents.begin(), item->FDependents.end());
    }
}

namespace {

// Positions along a long chain of anchors may add up beyond an int.
int boundedSum(qint64 sum)
{
    // The sum is kept in 64 bits while adding and only clamped at the end, so a large negative
    // offset can still offset a large positive one on the way.
    return int(std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int TZelFieldItem::AbsoluteLeft() const
{
    qint64 left = FLeft;
    // Each Left counts from the anchor: 500 on an anchor at 1000, which itself hangs on one at
    // 200, gives 1700.
    for (const TZelFieldItem *anchor = FAnchorField; anchor; anchor = anchor->FAnchorField)
        left += anchor->FLeft;
    return boundedSum(left);
}

int TZelFieldItem::AbsoluteTop() const
{
    qint64 top = FTop;
    for (const TZelFieldItem *anchor = FAnchorField; anchor; anchor = anchor->FAnchorField)
        top += anchor->FTop;
    return boundedSum(top);
}

void TZelFieldItem::Assign(const TZelFieldItem &source)
{
    if (&source == this)
        return;
    // Groups the events of the setters below. It is optional because a field that stands alone has
    // no collection to hold.
    std::optional<TZelUpdateScope> batch;
    if (FCollection)
        batch.emplace(*FCollection);
    // The anchor is looked up by name among this field's own neighbours, so a copy never points
    // into the source's collection. If it is not there yet, TZelFields::Assign links it later.
    if (source.FAnchorField && FCollection)
        SetAnchorField(FCollection->FindByName(source.FAnchorField->FName));
    SetAlign(source.FAlign);
    SetColor(source.FColor);
    SetEditable(source.FEditable);
    SetFont(source.FFont);
    SetFormula(source.FFormula);
    SetHeight(source.FHeight);
    SetLayout(source.FLayout);
    SetLeft(source.FLeft);
    SetLines(source.FLines);
    FMargin.Assign(source.FMargin);
    // Inside one collection the source's name is already taken, so this field keeps its own. A
    // name from another collection is taken over, and SetName throws if a neighbour has it.
    if (source.FCollection != FCollection)
        SetName(source.FName);
    FPadding.Assign(source.FPadding);
    SetStyle(source.FStyle);
    FTextFormat = source.FTextFormat;
    SetTop(source.FTop);
    SetTransparent(source.FTransparent);
    SetVisible(source.FVisible);
    SetWidth(source.FWidth);
    FHint = source.FHint;
    FTextSeparator = source.FTextSeparator;
}

TZelFields::~TZelFields()
{
    // Detached first, so that destroying the fields calls no listener, who may be on its way out
    // too.
    OnChange = nullptr;
    DestroyItems();
}

TZelFieldItem *TZelFields::Add()
{
    // The constructor enters the new field into this list through Register. The collection owns
    // it, and the returned pointer lasts until the field is removed.
    auto *item = new TZelFieldItem(this);
    Changed();
    return item;
}

TZelFieldItem *TZelFields::FindByName(const QString &name) const
{
    // Names equal but for the case of Latin letters are also equal upper-cased, so the
    // upper-cased index holds every candidate.
    for (TZelFieldItem *item : ItemsNamed(name))
        if (ZelSameTextLatin(item->Name(), name))
            return item;
    return nullptr;
}

void TZelFields::Assign(const TZelFields &source)
{
    if (&source == this)
        return;
    TZelUpdateScope batch(*this);
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        Add()->Assign(*source.Items(i));
    // A field copied before its anchor found no anchor yet: it is linked now, so that
    // the copy keeps the layout of the source.
    for (int i = 0; i < source.Count(); ++i) {
        const TZelFieldItem *anchor = source.Items(i)->AnchorField();
        // The copy was filled in source order, so equal indexes mean the same field. If field 0
        // hangs on field 3, field 3 did not exist when field 0 was copied, and the link is made
        // here. An anchor outside the source collection is not looked up by name.
        if (anchor && anchor->Collection() == &source && !Items(i)->AnchorField())
            Items(i)->SetAnchorField(FindByName(anchor->Name()));
    }
}

void TZelFields::Update(TZelFieldItem *item)
{
    DoChange(item);
}

void TZelFields::DoChange(TZelFieldItem *item)
{
    if (OnChange)
        OnChange(item);
}

// ---------------------------------------------------------------------------------------
// Sections

TZelSectionItem::TZelSectionItem(TZelSections *collection)
    : FCollection(collection), FFields(std::make_unique<TZelFields>(this))
{
    // One step of the way up: the fields report to their section, which hands the event to the
    // collection of sections, and that one to the blank. The test covers sections that stand alone
    // or are being destroyed.
    FFields->OnChange = [this](TZelFieldItem *item) {
        if (FCollection)
            FCollection->DoFieldsChange(item);
    };
    if (!FCollection)
        return;
    // Same order as for fields: the id first, then the name made from it, then the index. The
    // caption starts out equal to the name.
    FID = FCollection->Register(this);
    FName = defaultName(QStringLiteral("Section%1").arg(FID), [this](const QString &n) { return NameExists(n); });
    FCollection->NameChanged(this, QString(), FName);
    FCaption = FName;
}

TZelSectionItem::~TZelSectionItem()
{
    // Cleared before the fields go, so that anything they report on the way finds no collection to
    // pass it to.
    FCollection = nullptr;
    FFields.reset();
}

int TZelSectionItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TZelSectionItem::ReportChange()
{
    if (FCollection)
        FCollection->ItemChanged(this);
}

void TZelSectionItem::SetFixedHeight(int value)
{
    if (value == FFixedHeight)
        return;
    FFixedHeight = value;
    ReportChange();
}

void TZelSectionItem::SetHeight(int value)
{
    if (value == FHeight)
        return;
    FHeight = value;
    ReportChange();
}

void TZelSectionItem::CheckMode(TZelSectionMode mode) const
{
    // A second page header throws, while a third body list passes. smSpaceFilling is not a body
    // mode and may also occur just once.
    if (!FCollection || IsBodyMode(mode))
        return;
    for (int i = 0; i < FCollection->Count(); ++i) {
        const TZelSectionItem *other = FCollection->Items(i);
        if (other != this && other->FMode == mode)
            throw TZelException(InvalidMode);
    }
}

void TZelSectionItem::SetMode(TZelSectionMode value)
{
    if (value == FMode)
        return;
    CheckMode(value);
    FMode = value;
    ReportChange();
}

bool TZelSectionItem::NameExists(const QString &name) const
{
    return FCollection && FCollection->NamedOtherThan(this, name);
}

void TZelSectionItem::CheckName(const QString &name) const
{
    if (NameExists(name))
        throw TZelException(InvalidName);
}

void TZelSectionItem::SetName(const QString &value)
{
    // Compared exactly, unlike field names, so a change of case alone is accepted here. It does
    // not clash with itself, as NameExists leaves this section out.
    if (value == FName)
        return;
    CheckName(value);
    Rename(value);
    ReportChange();
}

void TZelSectionItem::Rename(const QString &value)
{
    const QString old = FName;
    FName = value;
    if (FCollection)
        FCollection->NameChanged(this, old, FName);
}

void TZelSectionItem::Assign(const TZelSectionItem &source)
{
    if (&source == this)
        return;
    // The mode and the name are checked before the first member is changed, so a refused copy
    // leaves this section as it was.
    CheckMode(source.FMode);
    const bool otherCollection = source.FCollection != FCollection;
    if (otherCollection)
        CheckName(source.FName);
    FCaption = source.FCaption;
    FExtension = source.FExtension;
    FExtensionName = source.FExtensionName;
    FFatIndex = source.FFatIndex;
    FFields->Assign(*source.FFields);
    FFixedHeight = source.FFixedHeight;
    FHeight = source.FHeight;
    FMode = source.FMode;
    // The name was checked above, so it is set without a second check; the single report below
    // covers it as well.
    if (otherCollection)
        Rename(source.FName);
    ReportChange();
}

TZelSections::~TZelSections()
{
    // Both listeners are detached before the sections go, so their end reaches nobody.
    OnChange = nullptr;
    OnFieldsChange = nullptr;
    DestroyItems();
}

TZelSectionItem *TZelSections::Add()
{
    auto *item = new TZelSectionItem(this);
    Changed();
    return item;
}

TZelSectionItem *TZelSections::FindByMode(TZelSectionMode mode) const
{
    // These modes get no answer. A body mode may belong to several sections, so a mode alone would
    // not single one out; those are found with FindBodyByName.
    if (IsBodyMode(mode) || mode == smSpaceFilling)
        return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Mode() == mode)
            return Items(i);
    return nullptr;
}

TZelSectionItem *TZelSections::FindBodyByName(const QString &name) const
{
    // The filter is part of the search: a header or footer with the same name is passed over and
    // does not hide a body section.
    return FirstNamed(name, [](const TZelSectionItem *item) { return IsBodyMode(item->Mode()); });
}

QString TZelSections::NameKey(const QString &name) const
{
    // Folds Latin letters only, so two names differing in the case of Cyrillic letters are two
    // different keys.
    return ZelUpperLatin(name);
}

// Sorts the modes into the three parts of a page: 0 for headers, 1 for bodies, 2 for footers.
// smSpaceFilling belongs to none and throws, so callers must keep it away.
int TZelSections::ModeToPart(TZelSectionMode mode)
{
    switch (mode) {
    case smDocHeader:
    case smPageHeader:
        return 0;
    case smPageBodyFixed:
    case smPageBodyList:
    case smPageBodyStretch:
        return 1;
    case smPageFooter:
    case smPageFooterFirst:
        return 2;
    default:
        throw TZelException(QStringLiteral("Unknown mode!"));
    }
}

void TZelSections::Assign(const TZelSections &source)
{
    if (&source == this)
        return;
    TZelUpdateScope batch(*this);
    // Emptied first, so that the copied names and the modes allowed once meet no old section to
    // clash with.
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        Add()->Assign(*source.Items(i));
}

void TZelSections::BeginUpdate()
{
    // Holding the sections also holds the fields of each section present at this moment.
    TZelOwnedCollection::BeginUpdate();
    for (int i = 0; i < Count(); ++i)
        Items(i)->Fields().BeginUpdate();
}

void TZelSections::EndUpdate()
{
    // Undoes BeginUpdate in reverse order, the fields first and the list itself last.
    for (int i = 0; i < Count(); ++i)
        Items(i)->Fields().EndUpdate();
    TZelOwnedCollection::EndUpdate();
}

void TZelSections::Update(TZelSectionItem *item)
{
    DoChange(item);
}

void TZelSections::DoChange(TZelSectionItem *item)
{
    if (OnChange)
        OnChange(item);
}

void TZelSections::DoFieldsChange(TZelFieldItem *item)
{
    if (OnFieldsChange)
        OnFieldsChange(item);
}

// ---------------------------------------------------------------------------------------
// The blank

TZelCustomBlank::TZelCustomBlank()
    : FPadding(std::make_unique<TZelPadding>()), FSections(std::make_unique<TZelSections>(this))
{
    // Three sources of change are joined here. Each handler ends in Changed, so listeners of the
    // blank need only its own OnChange.
    FPadding->OnChange = [this](TZelPadding *) { PaddingChange(); };
    FSections->OnFieldsChange = [this](TZelFieldItem *) { FieldsChange(); };
    FSections->OnChange = [this](TZelSectionItem *) { SectionsChange(); };
}

TZelCustomBlank::~TZelCustomBlank()
{
    Clear();
    OnChange = nullptr;
    FSections.reset();
    FPadding.reset();
}

void TZelCustomBlank::BeginUpdate()
{
    TZelPersistent::BeginUpdate();
    // The sections are not held here: their events end in Changed, which stays silent while the
    // update count is above zero.
    FPadding->BeginUpdate();
}

void TZelCustomBlank::EndUpdate()
{
    // The padding is released while the blank itself is still held, so what it reports now does
    // not reach OnChange as an event of its own.
    FPadding->EndUpdate();
    TZelPersistent::EndUpdate();
}

void TZelCustomBlank::Changed()
{
    // The one gate for events of the blank. While an update is open they are dropped here.
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TZelCustomBlank::BackgroundChange()
{
    Changed();
}

void TZelCustomBlank::FieldsChange()
{
    Changed();
}

void TZelCustomBlank::PaddingChange()
{
    Changed();
}

void TZelCustomBlank::SectionsChange()
{
    Changed();
}

template <class T>
void TZelCustomBlank::Store(T &member, const T &value)
{
    // The blank's counterpart of the Store for fields: an equal value raises no event, a new one
    // goes through Changed.
    if (member == value)
        return;
    member = value;
    Changed();
}

void TZelCustomBlank::Clear()
{
    TZelUpdateScope batch(*this);
    FBackgroundMode = pbmProportional;
    FCaption.clear();
    FColor = 0xFFFFFF;
    FFormat = pfA4;
    // The stored sides follow the default format, for A4 portrait 29700 high and 21000 wide.
    // Switching to the custom format afterwards therefore starts from an A4 page.
    FHeight = ZelPageSize(FFormat).LongSide;
    FID.clear();
    FOrientation = poPortrait;
    FStyle = psNone;
    FVersion = 0;
    FWidth = ZelPageSize(FFormat).ShortSide;
    // The padding is not reset with the rest. ReadXml takes this into account by copying it into
    // the blank it reads into.
    FSections->Clear();
    FBackground.clear();
    FBackgroundImage = QImage();
}

void TZelCustomBlank::Assign(const TZelCustomBlank &source)
{
    if (&source == this)
        return;
    TZelUpdateScope batch(*this);
    FCaption = source.FCaption;
    FColor = source.FColor;
    // The JPEG bytes and the picture decoded from them are copied as a pair, so they keep matching
    // without decoding again.
    FBackground = source.FBackground;
    FBackgroundImage = source.FBackgroundImage;
    FBackgroundMode = source.FBackgroundMode;
    FFormat = source.FFormat;
    FHeight = source.FHeight;
    FID = source.FID;
    FOrientation = source.FOrientation;
    FPadding->Assign(*source.FPadding);
    FSections->Assign(*source.FSections);
    FStyle = source.FStyle;
    FVersion = source.FVersion;
    FWidth = source.FWidth;
}

void TZelCustomBlank::SetBackground(const QByteArray &jpeg)
{
    if (jpeg == FBackground)
        return;
    QImage image;
    // Decoded before anything is stored, so a picture that cannot be read throws and the old one
    // stays. Empty data is valid and removes the background.
    if (!jpeg.isEmpty() && !image.loadFromData(jpeg, "JPEG"))
        throw TZelException(QStringLiteral("Invalid background picture!"));
    FBackground = jpeg;
    FBackgroundImage = image;
    BackgroundChange();
}

void TZelCustomBlank::SetBackgroundMode(TZelPageBgMode value)
{
    Store(FBackgroundMode, value);
}

void TZelCustomBlank::SetCaption(const QString &value)
{
    // Cut to 150 characters before comparing, so setting the same overlong caption twice is one
    // change.
    Store(FCaption, cutToCharacters(value, 150));
}

void TZelCustomBlank::SetColor(int value)
{
    Store(FColor, value);
}

void TZelCustomBlank::SetFormat(TZelPageFormat value)
{
    Store(FFormat, value);
}

int TZelCustomBlank::Width() const
{
    // Only the custom format uses the stored width. For others the size comes from the table and
    // the orientation decides the side: A4 is 21000 wide in portrait and 29700 in landscape.
    if (FFormat == pfCustom)
        return FWidth;
    const TZelPageSize &size = ZelPageSize(FFormat);
    const bool portrait = FOrientation == poPortrait || FOrientation == poReversePortrait;
    return portrait ? size.ShortSide : size.LongSide;
}

int TZelCustomBlank::Height() const
{
    // The mirror of Width: the long side in portrait, the short one otherwise. The two must be
    // changed together.
    if (FFormat == pfCustom)
        return FHeight;
    const TZelPageSize &size = ZelPageSize(FFormat);
    const bool portrait = FOrientation == poPortrait || FOrientation == poReversePortrait;
    return portrait ? size.LongSide : size.ShortSide;
}

void TZelCustomBlank::SetWidth(int value)
{
    // Negative values are ignored. For a format other than custom the value is kept but has no
    // effect on Width().
    if (value >= 0)
        Store(FWidth, value);
}

void TZelCustomBlank::SetHeight(int value)
{
    if (value >= 0)
        Store(FHeight, value);
}

void TZelCustomBlank::SetID(const QString &value)
{
    // Cut to 32 characters, counted as code points like the caption.
    Store(FID, cutToCharacters(value, 32));
}

void TZelCustomBlank::SetOrientation(TZelPrinterOrientation value)
{
    Store(FOrientation, value);
}

void TZelCustomBlank::SetStyle(TZelPageStyle value)
{
    Store(FStyle, value);
}

void TZelCustomBlank::SetVersion(int value)
{
    if (value >= 0)
        Store(FVersion, value);
}

QString TZelCustomBlank::Hash() const
{
    // The digest covers the three bytes of the UTF-8 mark followed by the XML text. The order and
    // spelling of the elements written by WriteXml are therefore part of it: altering them gives
    // an unchanged blank another hash.
    QByteArray data("\xEF\xBB\xBF");
    data += SaveToXml();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return StreamMD5(buffer, QStringLiteral("utf8"));
}

// ---------------------------------------------------------------------------------------
// XML form

namespace {

int formatCode(TZelPageFormat format)
{
    // The custom format is stored as 1000, apart from its position in the table.
    return format == pfCustom ? 1000 : static_cast<int>(format);
}

TZelPageFormat formatFromCode(int code)
{
    // Codes 0 to 8 are the table positions of the named formats. Anything else, 1000 included,
    // becomes custom, whose size comes from the stored width and height.
    return code >= 0 && code <= 8 ? static_cast<TZelPageFormat>(code) : pfCustom;
}

TZelPrinterOrientation orientationFromCode(int code)
{
    // Unknown codes fall back to portrait, so the cast never makes a value outside the
    // enumeration.
    return code >= 1 && code <= 3 ? static_cast<TZelPrinterOrientation>(code) : poPortrait;
}

TZelPageStyle styleFromCode(int code)
{
    return code >= 1 && code <= 5 ? static_cast<TZelPageStyle>(code) : psNone;
}

TZelPageBgMode backgroundModeFromCode(int code)
{
    // Codes other than 1 and 2 are read as pbmStretch, although a cleared blank has
    // pbmProportional.
    return code == 1 || code == 2 ? static_cast<TZelPageBgMode>(code) : pbmStretch;
}

// These codes are the stored form and are independent of the enumerators' own values, so the
// enumeration can be reordered without touching files. Each code must match modeFromCode.
int modeCode(TZelSectionMode mode)
{
    switch (mode) {
    case smDocHeader: return 1;
    case smPageHeader: return 2;
    case smPageFooter: return 3;
    case smPageFooterFirst: return 4;
    case smPageBodyFixed: return 10;
    case smPageBodyList: return 20;
    case smPageBodyStretch: return 30;
    case smSpaceFilling: return 40;
    }
    // Reached only by a value outside the enumeration, which is written as a fixed body.
    return 10;
}

TZelSectionMode modeFromCode(int code)
{
    switch (code) {
    case 1: return smDocHeader;
    case 2: return smPageHeader;
    case 3: return smPageFooter;
    case 4: return smPageFooterFirst;
    case 20: return smPageBodyList;
    case 30: return smPageBodyStretch;
    case 40: return smSpaceFilling;
    // Takes in 10, the code of the fixed body, together with unknown codes, so an unfamiliar
    // section still comes in as a body.
    default: return smPageBodyFixed;
    }
}

TZelFieldStyle fieldStyleFromCode(int code)
{
    return code >= 1 && code <= 3 ? static_cast<TZelFieldStyle>(code) : fsString;
}

// True when the low 8 bits are not all zero, as the stored Booleans of fields are read.
bool byteFlag(const pugi::xml_node &element, const char *name)
{
    // 256 reads as false because its low byte is zero, while 257 and -1 read as true.
    return (GetAttrInt(element, name) & 0xFF) != 0;
}

template <class T>
void addValue(pugi::xml_node parent, const char *name, const T &value)
{
    // A single value becomes a child element of that name with its content in the attribute Value,
    // the shape that the readers below expect.
    ZelSetAttr(parent.append_child(name), "Value", value);
}

void writeSides(pugi::xml_node element, const TZelSides &sides)
{
    ZelSetAttr(element, "Left", sides.Left());
    ZelSetAttr(element, "Top", sides.Top());
    ZelSetAttr(element, "Right", sides.Right());
    ZelSetAttr(element, "Bottom", sides.Bottom());
}

void writePadding(pugi::xml_node parent, const TZelPadding &padding)
{
    writeSides(parent.append_child("Padding"), padding);
}

// Lengths in 0.01 mm: 100 m is far beyond any page, and keeps sums of a few lengths within an int.
constexpr int MaxLength = 10'000'000;

int lengthAttr(const pugi::xml_node &element, const char *name)
{
    // A stored 50,000,000 is read as 10,000,000. At this bound 214 lengths still add up within an
    // int.
    return std::clamp(GetAttrInt(element, name), -MaxLength, MaxLength);
}

void readSides(const pugi::xml_node &element, TZelSides &sides)
{
    sides.SetLeft(lengthAttr(element, "Left"));
    sides.SetTop(lengthAttr(element, "Top"));
    sides.SetRight(lengthAttr(element, "Right"));
    sides.SetBottom(lengthAttr(element, "Bottom"));
}

bool sameCollectionAnchor(const TZelFieldItem &field)
{
    // Only an anchor among the field's own neighbours can be written by name, since reading looks
    // the name up in that same collection.
    return field.AnchorField() && field.AnchorField()->Collection() == field.Collection();
}

void writeOneField(pugi::xml_node fields, const TZelFieldItem &field)
{
    pugi::xml_node element = fields.append_child("Field");
    // The name goes first, so when the field is read it carries its final name before anything
    // else is applied.
    addValue(element, "Name", field.Name());
    pugi::xml_node rect = element.append_child("Rect");
    ZelSetAttr(rect, "Left", field.Left());
    ZelSetAttr(rect, "Top", field.Top());
    ZelSetAttr(rect, "Width", field.Width());
    ZelSetAttr(rect, "Height", field.Height());
    const TZelMargin &margin = field.Margin();
    pugi::xml_node marginElement = element.append_child("Margin");
    writeSides(marginElement, margin);
    ZelSetAttr(marginElement, "Color", margin.Color());
    writePadding(element, field.Padding());
    // A field without such an anchor writes an empty name, which readField skips.
    addValue(element, "AnchorField", sameCollectionAnchor(field) ? field.AnchorField()->Name() : QString());
    addValue(element, "Align", ZelAlignmentCode(field.Align()));
    addValue(element, "Color", field.Color());
    addValue(element, "Editable", field.Editable() ? 1 : 0);
    const TZelFieldFont &font = field.Font();
    pugi::xml_node fontElement = element.append_child("Font");
    ZelSetAttr(fontElement, "Name", font.Name);
    ZelSetAttr(fontElement, "Size", font.Size);
    ZelSetAttr(fontElement, "Color", font.Color);
    ZelSetAttr(fontElement, "Orientation", font.Orientation);
    ZelSetFontStyleAttrs(fontElement, "", font.Style);
    addValue(element, "Formula", field.Formula());
    addValue(element, "Hint", field.Hint());
    addValue(element, "Layout", ZelLayoutCode(field.Layout()));
    addValue(element, "Style", static_cast<int>(field.Style()));
    addValue(element, "TextFormat", field.TextFormat());
    addValue(element, "TextSeparator", static_cast<int>(field.TextSeparator()));
    addValue(element, "Transparent", field.Transparent() ? 1 : 0);
    addValue(element, "Visible", field.Visible() ? 1 : 0);
    QString text;
    // Each line gets a break, the last one too. A closing empty line thus survives: a and an empty
    // line give two breaks, which splitLines turns back into the same two lines.
    for (const QString &line : field.Lines())
        text += line + QStringLiteral("\r\n");
    addValue(element, "Text", text);
}

// Every field comes after its anchor, so that reading finds the anchor; otherwise the fields
// keep their order. A field whose anchor is not written yet has the anchor's own chain written
// first. The walk keeps its own list: anchor chains as long as a file can make must not exhaust
// the call stack.
void writeFields(pugi::xml_node fields, const TZelFields &list)
{
    QSet<const TZelFieldItem *> written;
    std::vector<const TZelFieldItem *> chain;
    for (int i = 0; i < list.Count(); ++i) {
        chain.clear();
        // Anchors make no cycle (SetAnchorField refuses one), so the chain ends.
        for (const TZelFieldItem *field = list.Items(i); field && !written.contains(field);
             field = sameCollectionAnchor(*field) ? field->AnchorField() : nullptr)
            chain.push_back(field);
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            writeOneField(fields, **at);
            written.insert(*at);
        }
    }
}

void writeSection(pugi::xml_node sections, const TZelSectionItem &section)
{
    pugi::xml_node element = sections.append_child("Section");
    pugi::xml_node properties = element.append_child("Properties");
    addValue(properties, "Name", section.Name());
    addValue(properties, "Caption", section.Caption());
    addValue(properties, "Extension", section.Extension() ? 1 : 0);
    addValue(properties, "ExtensionName", section.ExtensionName());
    addValue(properties, "FatIndex", section.FatIndex());
    addValue(properties, "Mode", modeCode(section.Mode()));
    addValue(properties, "FixedHeight", section.FixedHeight());
    addValue(properties, "Height", section.Height());
    writeFields(element.append_child("Fields"), section.Fields());
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        // A carriage return with a line feed is one break; either of them alone is one as well.
        // Without this step each such pair would add an empty line.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break is a line of its own, but a break at the very end adds none: a,
    // break, b, break gives two lines.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

void readField(const pugi::xml_node &node, TZelFields &fields, TZelFieldItem &field)
{
    // Elements are applied in the order they stand, and unknown ones are skipped. The setters keep
    // their own rules, so a negative width is ignored, while a name already taken or a formula
    // that does not parse throws and ends the reading.
    for (const pugi::xml_node &child : node.children()) {
        const std::string_view name = child.name();
        if (name == "Name") {
            field.SetName(GetAttrStr(child, "Value"));
        } else if (name == "Rect") {
            field.SetLeft(lengthAttr(child, "Left"));
            field.SetTop(lengthAttr(child, "Top"));
            field.SetWidth(lengthAttr(child, "Width"));
            field.SetHeight(lengthAttr(child, "Height"));
        } else if (name == "Margin") {
            TZelMargin &margin = field.Margin();
            readSides(child, margin);
            margin.SetColor(GetAttrInt(child, "Color"));
        } else if (name == "Padding") {
            readSides(child, field.Padding());
        } else if (name == "Align") {
            field.SetAlign(GetAttrAlignment(child, "Value"));
        } else if (name == "Layout") {
            field.SetLayout(GetAttrLayout(child, "Value"));
        } else if (name == "Style") {
            field.SetStyle(fieldStyleFromCode(GetAttrInt(child, "Value")));
        } else if (name == "Color") {
            field.SetColor(GetAttrInt(child, "Value"));
        } else if (name == "Editable") {
            field.SetEditable(byteFlag(child, "Value"));
        } else if (name == "Transparent") {
            field.SetTransparent(byteFlag(child, "Value"));
        } else if (name == "Visible") {
            field.SetVisible(byteFlag(child, "Value"));
        } else if (name == "Font") {
            // Changed in a copy and set once, so the field reports one change for the font instead
            // of one for each part. Style flags are only added to those the field already has.
            TZelFieldFont font = field.Font();
            font.Name = GetAttrStr(child, "Name");
            font.Size = GetAttrInt(child, "Size");
            font.Color = GetAttrInt(child, "Color");
            font.Orientation = GetAttrInt(child, "Orientation");
            if (byteFlag(child, "Bold"))
                font.Style |= TZelFontStyle::Bold;
            if (byteFlag(child, "Italic"))
                font.Style |= TZelFontStyle::Italic;
            if (byteFlag(child, "Underline"))
                font.Style |= TZelFontStyle::Underline;
            if (byteFlag(child, "StrikeOut"))
                font.Style |= TZelFontStyle::StrikeOut;
            field.SetFont(font);
        } else if (name == "Formula") {
            field.SetFormula(GetAttrStr(child, "Value"));
        } else if (name == "Hint") {
            field.SetHint(GetAttrStr(child, "Value"));
        } else if (name == "TextFormat") {
            field.SetTextFormat(GetAttrStr(child, "Value"));
        } else if (name == "TextSeparator") {
            // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
            field.SetTextSeparator(static_cast<quint8>(GetAttrInt(child, "Value") & 0xFF));
        } else if (name == "Text") {
            field.SetLines(splitLines(GetAttrStr(child, "Value")));
        } else if (name == "AnchorField") {
            const QString anchor = GetAttrStr(child, "Value");
            if (!anchor.isEmpty())
                field.SetAnchorField(fields.FindByName(anchor));
        }
    }
}

void readFields(const pugi::xml_node &element, TZelFields &fields)
{
    TZelUpdateScope batch(fields);
    // A second Fields element in the same section therefore replaces what the first one gave and
    // does not add to it.
    fields.Clear();
    // Only the elements of the format make fields: comments, texts and other elements do not.
    for (const pugi::xml_node &node : element.children("Field"))
        readField(node, fields, *fields.Add());
}

void readSection(const pugi::xml_node &element, TZelSectionItem &section)
{
    for (const pugi::xml_node &child : element.children()) {
        const std::string_view name = child.name();
        if (name == "Fields") {
            readFields(child, section.Fields());
            continue;
        }
        if (name != "Properties")
            continue;
        // A name used twice, or a second section with a mode allowed once, throws here. ReadXml
        // then drops the blank it was filling.
        for (const pugi::xml_node &property : child.children()) {
            const std::string_view key = property.name();
            if (key == "Name")
                section.SetName(GetAttrStr(property, "Value"));
            else if (key == "Caption")
                section.SetCaption(GetAttrStr(property, "Value"));
            else if (key == "Extension")
                section.SetExtension(GetAttrBool(property, "Value"));
            else if (key == "ExtensionName")
                section.SetExtensionName(GetAttrStr(property, "Value"));
            else if (key == "FatIndex")
                section.SetFatIndex(GetAttrInt(property, "Value"));
            else if (key == "FixedHeight")
                section.SetFixedHeight(lengthAttr(property, "Value"));
            else if (key == "Height")
                section.SetHeight(lengthAttr(property, "Value"));
            else if (key == "Mode")
                section.SetMode(modeFromCode(GetAttrInt(property, "Value")));
        }
    }
}

} // namespace

void TZelCustomBlank::WriteXml(pugi::xml_document &xml, pugi::xml_node parent) const
{
    // Without a parent the blank becomes the root of the document; with one it is written inside a
    // larger document.
    pugi::xml_node blank = (parent ? parent : pugi::xml_node(xml)).append_child("Blank");
    pugi::xml_node properties = blank.append_child("Properties");
    addValue(properties, "ID", FID);
    addValue(properties, "Caption", FCaption);
    addValue(properties, "Version", FVersion);
    // Writes the size in effect and not the stored members, so an A4 landscape blank is written as
    // 29700 wide whatever FWidth holds.
    addValue(properties, "Width", Width());
    addValue(properties, "Height", Height());
    addValue(properties, "Orientation", static_cast<int>(FOrientation));
    addValue(properties, "Format", formatCode(FFormat));
    writePadding(properties, *FPadding);
    addValue(properties, "Color", FColor);
    addValue(properties, "Style", static_cast<int>(FStyle));
    addValue(properties, "BackgroundMode", static_cast<int>(FBackgroundMode));
    pugi::xml_node background = properties.append_child("Background");
    // The original JPEG bytes are written as base64, so saving again never compresses the picture
    // anew. The element itself is present even without a picture.
    if (!FBackground.isEmpty())
        background.text() = FBackground.toBase64().constData();
    pugi::xml_node sections = blank.append_child("Sections");
    for (int i = 0; i < FSections->Count(); ++i)
        writeSection(sections, *FSections->Items(i));
}

QByteArray TZelCustomBlank::SaveToXml() const
{
    pugi::xml_document xml;
    ZelAddXmlDeclaration(xml);
    WriteXml(xml, pugi::xml_node());
    return ZelXmlToBytes(xml);
}

void TZelCustomBlank::SaveToStream(QIODevice &stream) const
{
    const QByteArray data = SaveToXml();
    // A write that took only part of the data counts as a failure too.
    if (stream.write(data) != data.size())
        throw TZelException(QStringLiteral("Cannot write the blank: %1").arg(stream.errorString()));
}

void TZelCustomBlank::LoadFromXml(const QByteArray &data)
{
    TZelXmlBudget budget(InvalidBlankFormat);
    pugi::xml_document xml;
    // When Parse returns false, or the root has another name, the blank stays as it was and no
    // error is raised.
    if (!budget.Parse(xml, data))
        return;
    const pugi::xml_node root = xml.document_element();
    if (std::string_view(root.name()) == "Blank")
        ReadXml(xml, root);
}

void TZelCustomBlank::LoadFromStream(QIODevice &stream)
{
    LoadFromXml(stream.readAll());
}

void TZelCustomBlank::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TZelCustomBlank::ReadXml(const pugi::xml_document &, const pugi::xml_node &element)
{
    if (!element || std::string_view(element.name()) != "Blank")
        return;
    // Checked on the parsed tree before anything is built from it, so an oversized blank costs no
    // sections, fields or parsed formulas.
    if (!WithinBounds(element))
        throw TZelException(InvalidBlankFormat);
    // Read apart and taken whole: a blank refused halfway (a bad name, mode or formula) stays
    // as it was, rather than as a half that would be written and then refused when read back.
    TZelCustomBlank read;
    // The padding is carried over because the text may have no Padding element, and the current
    // values are then to stay.
    read.FPadding->Assign(*FPadding);
    for (const pugi::xml_node &child : element.children()) {
        const std::string_view name = child.name();
        if (name == "Properties")
            read.ReadProperties(child);
        else if (name == "Sections")
            read.ReadSections(child);
    }
    // Listeners see the exchange as one update and not the emptied blank in between.
    TZelUpdateScope batch(*this);
    Clear();
    Assign(read);
}

namespace {

// The node after node in document order within root, walked without recursion: a hostile text
// may nest deeper than any stack.
pugi::xml_node nextInTree(pugi::xml_node node, const pugi::xml_node &root)
{
    // Goes down first, then to the next sibling, then up until a parent has one. For a root
    // holding a, with b inside, and c, the order is a, b, c. It stops at root, so what follows
    // root in the document is not visited.
    if (const pugi::xml_node child = node.first_child())
        return child;
    for (; node && node != root; node = node.parent())
        if (const pugi::xml_node sibling = node.next_sibling())
            return sibling;
    return {};
}

} // namespace

bool TZelCustomBlank::WithinBounds(const pugi::xml_node &element)
{
    // Every "Section" and "Field" counted, also those a later "Sections" or "Fields" replaces.
    qint64 sections = 0;
    qint64 fields = 0;
    for (const pugi::xml_node &list : element.children("Sections"))
        for (const pugi::xml_node &section : list.children("Section")) {
            // Counted before comparing, so exactly MaxSections sections pass and one more is
            // refused. The limit for fields works the same way and runs over the whole blank, not
            // for each section.
            if (++sections > MaxSections)
                return false;
            for (const pugi::xml_node &fieldList : section.children("Fields"))
                for (pugi::xml_node field = fieldList.child("Field"); field; field = field.next_sibling("Field"))
                    if (++fields > MaxFields)
                        return false;
        }
    // Every value within what one value may hold, wherever it stands, and the formulas within
    // their own bounds: each is parsed when read, and again whenever the blank is copied.
    qint64 formulas = 0;
    for (pugi::xml_node node = element.first_child(); node; node = nextInTree(node, element)) {
        for (const pugi::xml_attribute &a : node.attributes())
            if (!ZelWithinTextBound(a.value()))
                return false;
        if (std::string_view(node.name()) == "Formula" && std::string_view(node.parent().name()) == "Field") {
            // Counts bytes of UTF-8, not characters, so a Cyrillic letter counts as two. A missing
            // attribute reads as an empty text and adds zero.
            const qint64 bytes = qint64(std::strlen(node.attribute("Value").value()));
            formulas += bytes;
            if (bytes > MaxFormulaBytes || formulas > MaxFormulasBytes)
                return false;
        }
    }
    return true;
}

void TZelCustomBlank::ReadProperties(const pugi::xml_node &properties)
{
    // What the text leaves out keeps the value the blank already has, and unknown elements are
    // skipped. Overlong ids and captions are cut by their setters.
    for (const pugi::xml_node &child : properties.children()) {
        const std::string_view name = child.name();
        if (name == "ID") {
            SetID(GetAttrStr(child, "Value"));
        } else if (name == "Caption") {
            SetCaption(GetAttrStr(child, "Value"));
        } else if (name == "Version") {
            SetVersion(GetAttrInt(child, "Value"));
        } else if (name == "Width") {
            // Stored whatever the format is, as the Format element may come later. It takes effect
            // only if the blank ends up custom.
            SetWidth(lengthAttr(child, "Value"));
        } else if (name == "Height") {
            SetHeight(lengthAttr(child, "Value"));
        } else if (name == "Orientation") {
            SetOrientation(orientationFromCode(GetAttrInt(child, "Value")));
        } else if (name == "Format") {
            SetFormat(formatFromCode(GetAttrInt(child, "Value")));
        } else if (name == "Style") {
            SetStyle(styleFromCode(GetAttrInt(child, "Value")));
        } else if (name == "BackgroundMode") {
            SetBackgroundMode(backgroundModeFromCode(GetAttrInt(child, "Value")));
        } else if (name == "Padding") {
            readSides(child, *FPadding);
        } else if (name == "Color") {
            SetColor(GetAttrInt(child, "Value"));
        } else if (name == "Background") {
            const QByteArray text = QByteArray(child.child_value());
            // An empty element sets nothing. Text that decodes to something other than a JPEG
            // makes SetBackground throw, which refuses the whole blank.
            if (!text.isEmpty())
                SetBackground(QByteArray::fromBase64(text));
        }
    }
}

void TZelCustomBlank::ReadSections(const pugi::xml_node &sections)
{
    TZelUpdateScope batch(*FSections);
    // As with fields, a later Sections element replaces what an earlier one gave.
    FSections->Clear();
    for (const pugi::xml_node &child : sections.children("Section"))
        readSection(child, *FSections->Add());
}

// ---------------------------------------------------------------------------------------
// Transform schemes

TZelBlankTransformScheme::TZelBlankTransformScheme(TZelBlankTransforms *owner)
{
    // Enters the scheme into the owner's list, and the owner then frees it when cleared. A null
    // owner leaves it on its own.
    SetOwner(owner);
}

TZelBlankTransformScheme::~TZelBlankTransformScheme()
{
    // Leaves the owner's list, so the owner keeps no pointer to a freed scheme.
    SetOwner(nullptr);
}

void TZelBlankTransformScheme::SetOwner(TZelBlankTransforms *owner)
{
    if (owner == FOwner)
        return;
    // A scheme is in one list at a time: it leaves the old owner before it joins the new one.
    // Otherwise both would free it.
    if (FOwner) {
        auto &list = FOwner->FSchemes;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FOwner = owner;
    if (owner && std::find(owner->FSchemes.begin(), owner->FSchemes.end(), this) == owner->FSchemes.end())
        owner->FSchemes.push_back(this);
}

void TZelBlankTransformScheme::Clear()
{
    FSections.clear();
    FFrom.clear();
    FTo.clear();
}

void TZelBlankTransformScheme::LoadFromXml(const QByteArray &data)
{
    pugi::xml_document xml;
    // Text that does not parse leaves the current rules in place.
    if (ZelParseXml(xml, data))
        ReadXml(xml, xml.document_element());
}

void TZelBlankTransformScheme::LoadFromStream(QIODevice &stream)
{
    LoadFromXml(stream.readAll());
}

void TZelBlankTransformScheme::ReadXml(const pugi::xml_document &, const pugi::xml_node &root)
{
    if (!root || std::string_view(root.name()) != "TransformScheme")
        return;
    // From here on the old rules are gone: a scheme whose first child is not a Blank ends up empty
    // rather than unchanged.
    Clear();
    const pugi::xml_node blank = root.first_child();
    if (!blank || std::string_view(blank.name()) != "Blank")
        return;
    auto readIds = [](const pugi::xml_node &element, QStringList &list) {
        list.clear();
        for (const pugi::xml_node &id : element.children("ID")) {
            const QString value = GetAttrStr(id, "Value");
            // Empty ids and repeats that differ only in case are left out. As the list is emptied
            // at the start, a second From or To replaces the first.
            if (!value.isEmpty() && !list.contains(value, Qt::CaseInsensitive))
                list << value;
        }
    };
    for (const pugi::xml_node &child : blank.children()) {
        const std::string_view name = child.name();
        if (name == "From") {
            readIds(child, FFrom);
        } else if (name == "To") {
            readIds(child, FTo);
        } else if (name == "Sections") {
            for (const pugi::xml_node &section : child.children("Section")) {
                // From may list several sections parted by slashes; FindSection takes it apart
                // when asked. Section maps from several Sections elements add up in reading order.
                TTransformSchemeSection map{GetAttrStr(section, "From"), GetAttrStr(section, "To"), {}};
                for (const pugi::xml_node &field : section.children("Field"))
                    map.Fields.push_back({GetAttrStr(field, "From"), GetAttrStr(field, "To")});
                FSections.push_back(std::move(map));
            }
        }
    }
}

const TTransformSchemeSection *TZelBlankTransformScheme::FindSection(const QString &name) const
{
    const QString upper = name.toUpper();
    const QString tail = QLatin1Char('/') + upper;
    for (const TTransformSchemeSection &map : FSections) {
        const QString from = map.From.toUpper();
        // The slash after the name keeps HE from matching HEAD. For a From of HEAD/MID/TAIL this
        // test serves HEAD, and the one below serves TAIL, found at 8 with 8 + 5 equal to the
        // length of 13. The first map that fits wins.
        if (from == upper || from.startsWith(upper + QLatin1Char('/')))
            return &map;
        // Only the first occurrence counts, so a name in the middle of the list is not served.
        const qsizetype at = from.indexOf(tail);
        if (at >= 0 && at + tail.size() == from.size())
            return &map;
    }
    return nullptr;
}

QString TZelBlankTransformScheme::MapSection(const QString &sectionName) const
{
    const TTransformSchemeSection *map = FindSection(sectionName);
    // The target comes back in upper case, and empty when no map serves the section.
    return map ? map->To.toUpper() : QString();
}

bool TZelBlankTransformScheme::MapField(const QString &sectionName, const QString &fieldName, QString &toField,
                                        QString &toSection) const
{
    // Cleared at the start, so a false result leaves both outputs empty and not with a former
    // answer.
    toField.clear();
    toSection.clear();
    const TTransformSchemeSection *map = FindSection(sectionName);
    if (!map)
        return false;
    // Built from the section asked for and not from the map's From, so a map serving several
    // sections can treat their fields apart. Section Head and field No give HEAD/NO.
    const QString key = (sectionName + QLatin1Char('/') + fieldName).toUpper();
    for (const TTransformSchemeField &field : map->Fields) {
        if (field.From.toUpper() != key)
            continue;
        const qsizetype slash = field.To.indexOf(QLatin1Char('/'));
        // A target with a slash names its own section: Foot/No leads to field No in Foot. Only the
        // first slash divides, so A/B/C gives section A and field B/C. Without a slash the section
        // is the map's own target. The case is kept here, unlike in MapSection.
        if (slash >= 0) {
            toSection = field.To.left(slash);
            toField = field.To.mid(slash + 1);
        } else {
            toSection = map->To;
            toField = field.To;
        }
        return true;
    }
    // The section has a map, but none of its entries names this field.
    return false;
}

TZelBlankTransforms::~TZelBlankTransforms()
{
    // Done in the body, while FSchemes still exists: each scheme's destructor reaches into that
    // list.
    Clear();
}

TZelBlankTransformScheme *TZelBlankTransforms::Items(int index) const
{
    // An index out of range gives null instead of an error.
    return index >= 0 && index < Count() ? FSchemes[static_cast<size_t>(index)] : nullptr;
}

TZelBlankTransformScheme *TZelBlankTransforms::FindScheme(const QString &blankFrom, const QString &blankTo) const
{
    for (TZelBlankTransformScheme *scheme : FSchemes)
        if (scheme->From().contains(blankFrom, Qt::CaseInsensitive) && scheme->To().contains(blankTo, Qt::CaseInsensitive))
            return scheme;
    return nullptr;
}

void TZelBlankTransforms::Clear()
{
    // Each scheme leaves the list as it is freed.
    while (!FSchemes.empty())
        delete FSchemes.back();
}
