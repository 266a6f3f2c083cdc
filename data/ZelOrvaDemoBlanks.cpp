/*
 * Builds two page layouts in code and the sample content for one of them. Small helpers place
 * sections and fields by coordinates, and the two fill functions call them from the top of the
 * page to the bottom; the XML functions run a fill function on a temporary blank and return it
 * serialised. Positions and sizes are in 0.01 mm: 2000 + 27200 = 29200 leaves 500, or 5 mm, of a
 * landscape A4 sheet 29700 wide. ZelFillDemoRouteCard finds its fields by the section and field
 * names given here, so the names have to change together.
 */
#include "data/ZelOrvaDemoBlanks.h"

#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"

#include <initializer_list>

namespace {

// Border width in 0.01 pt.
constexpr int Line = 80; // a thin line of the drawing standards, about 0.28 mm

// Joins the texts and the two page values into one string: page 2 of 3 reads "Лист 2 из 3".
const QString SheetFormula = QStringLiteral(R"(SUM("Лист ";PAGENUM;" из ";PAGESCNT))");

// Sides of a field's border; cells of one table share their lines, so each cell draws its
// right and bottom side and only the first column and the first row draw the others.
enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, Box = 15 };

// A section whose reserved room equals the room it draws in, so nothing below can overlap it.
TZelSectionItem *addSection(TZelBlank &blank, const QString &name, const QString &caption, TZelSectionMode mode,
                            int height)
{
    TZelSectionItem *section = blank.Sections().Add();
    section->SetName(name);
    section->SetCaption(caption);
    section->SetMode(mode);
    section->SetHeight(height);
    section->SetFixedHeight(height);
    return section;
}

// Filled by position in braces, so the member order is part of every call below. Members left out
// at the end keep their defaults: a list that stops after a size of 9 gives normal weight and left
// alignment.
struct FieldPlace
{
    QString Name;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Sides = 0;
    int Size = 10;
    bool Strong = false;
    TZelAlignment Align = TZelAlignment::Left;
};

// Common base of the label, formula and input helpers. It sets place, font, padding and borders,
// and returns the field so that the caller can add what makes it special.
TZelFieldItem *addField(TZelSectionItem *section, const FieldPlace &place)
{
    TZelFieldItem *field = section->Fields().Add();
    field->SetName(place.Name);
    field->SetLeft(place.Left);
    field->SetTop(place.Top);
    field->SetWidth(place.Width);
    field->SetHeight(place.Height);
    field->SetAlign(place.Align);
    field->SetLayout(TZelLayout::Center);
    // The font is taken as a copy, so the changes take effect only through SetFont below. Padding
    // and margin are references and are changed in place.
    TZelFieldFont font = field->Font();
    font.Size = place.Size;
    if (place.Strong)
        font.Style |= TZelFontStyle::Bold;
    field->SetFont(font);
    TZelPadding &padding = field->Padding();
    padding.SetLeft(100);
    padding.SetRight(100);
    TZelMargin &margin = field->Margin();
    const int width = Line;
    // Sides is a bit mask in which each set bit turns on one border line. Top | Right | Bottom is
    // 2 + 4 + 8 = 14, so the left line is not set, and Box is 15, all four.
    if (place.Sides & Left)
        margin.SetLeft(width);
    if (place.Sides & Top)
        margin.SetTop(width);
    if (place.Sides & Right)
        margin.SetRight(width);
    if (place.Sides & Bottom)
        margin.SetBottom(width);
    return field;
}

// A fixed caption the user does not type into.
TZelFieldItem *addLabel(TZelSectionItem *section, FieldPlace place, const QString &text)
{
    TZelFieldItem *field = addField(section, place);
    field->SetEditable(false);
    field->SetLines({text});
    return field;
}

// A field the document fills by formula (designation, name, sheet number).
TZelFieldItem *addFormula(TZelSectionItem *section, const FieldPlace &place, const QString &formula)
{
    // Not editable, because the content comes from the formula and not from typing.
    TZelFieldItem *field = addField(section, place);
    field->SetEditable(false);
    field->SetFormula(formula);
    return field;
}

// The hint tells the user what to enter. The style defaults to fsString, and the longer texts pass
// fsList instead.
TZelFieldItem *addInput(TZelSectionItem *section, const FieldPlace &place, const QString &hint,
                        TZelFieldStyle style = fsString)
{
    TZelFieldItem *field = addField(section, place);
    field->SetHint(hint);
    field->SetStyle(style);
    return field;
}

// The operations table: one column per value, left to right, from the filing margin on.
struct Column
{
    const char *Name;
    const char *Caption;
    const char *Hint;
    int Width;
    TZelFieldStyle Style;
    TZelAlignment Align;
};

// The widths add up to 1500 + 2000 + 2500 + 13000 + 8200 = 27200, which is CardWidth. A change to
// one width needs an equal change elsewhere, or the table no longer ends level with the header
// block. The names are also the keys ZelFillDemoRouteCard uses to fill a row.
const Column Columns[] = {
    {"NUM", "№ опер.", "Номер операции", 1500, fsString, TZelAlignment::Center},
    {"WORKSHOP", "Цех", "Цех", 2000, fsString, TZelAlignment::Center},
    {"SECTION", "Участок", "Участок", 2500, fsString, TZelAlignment::Center},
    {"NAME", "Наименование операции", "Наименование операции", 13000, fsList, TZelAlignment::Left},
    {"EQUIPMENT", "Оборудование", "Оборудование", 8200, fsString, TZelAlignment::Left},
};

constexpr int CardLeft = 2000;     // the filing margin
constexpr int CardWidth = 27200;   // up to 5 mm before the right edge of A4 landscape
// Shared by operation rows and filler rows, so the empty grid continues with the same line
// spacing.
constexpr int RowHeight = 800;
constexpr int HeadingHeight = 1300;

// Puts the headings side by side by adding up the widths: they start at 2000, 3500, 5500, 8000 and
// 21000, and the last one ends at 29200. The "H_" prefix keeps their names apart from the value
// cells.
void addHeadings(TZelSectionItem *section, int top)
{
    int left = CardLeft;
    bool first = true;
    for (const Column &column : Columns) {
        // Only the first heading draws a left line; the others lean on the right line of their
        // neighbour. All of them draw the top line, since nothing above does.
        addLabel(section,
                 {QStringLiteral("H_") + QLatin1String(column.Name), left, top, column.Width, HeadingHeight,
                  (first ? Left : 0) | Top | Right | Bottom, 9, false, TZelAlignment::Center},
                 QString::fromUtf8(column.Caption));
        left += column.Width;
        first = false;
    }
}

// The cells of one table row; empty rows of the same grid fill the paper below the last operation.
void addRowCells(TZelSectionItem *section, bool input)
{
    int left = CardLeft;
    bool first = true;
    for (const Column &column : Columns) {
        // No cell draws a top line. The bottom line of the headings or of the row above serves,
        // which works only while the sections meet without a gap.
        const FieldPlace place{QLatin1String(column.Name), left, 0, column.Width, RowHeight,
                             (first ? Left : 0) | Right | Bottom, 10, false, column.Align};
        if (input) {
            addInput(section, place, QString::fromUtf8(column.Hint), column.Style);
        } else {
            // Filler cells have the same names and borders as real ones, but take no input and
            // carry no hint.
            addField(section, place)->SetEditable(false);
        }
        left += column.Width;
        first = false;
    }
}

// Signature cells of a title block: caption and the name beside it, two to a row.
void addSignatures(TZelSectionItem *section, int left, int top,
                   std::initializer_list<std::pair<const char *, const char *>> rows)
{
    // Despite its name, this counts cells, two to a printed row. Cell 3 has the value 2 and lands
    // at left, top + 700; cell 4 has the value 3 and lands at left + 7500, top + 700.
    int row = 0;
    for (const auto &[name, caption] : rows) {
        const int x = left + (row % 2) * 7500;
        const int y = top + (row / 2) * 700;
        // This local top hides the parameter of the same name and holds a border bit, not a
        // position. The y above must therefore be worked out first. Cells after the first two get
        // no top line, because the row above has drawn it.
        const int top = row < 2 ? Top : 0;
        addLabel(section, {QStringLiteral("L_") + QLatin1String(name), x, y, 2500, 700, Left | top | Right | Bottom, 9},
                 QString::fromUtf8(caption));
        // Starts where the caption ends and is 5000 wide, so a pair takes 2500 + 5000 = 7500, the
        // step used for x.
        addInput(section, {QLatin1String(name), x + 2500, y, 5000, 700, top | Right | Bottom, 10},
                 QString::fromUtf8(caption));
        ++row;
    }
}

} // namespace

void ZelFillRouteCardBlank(TZelBlank &blank)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("МК-ДЕМО"));
    blank.SetCaption(QStringLiteral("Маршрутная карта"));
    blank.SetVersion(2);
    blank.SetFormat(pfA4);
    blank.SetOrientation(poLandscape);

    // The 5000 of height holds the title from 500 to 1500, the designation row from 1700 to 2400,
    // the material row from 2400 to 3100 and the headings from 3700 to 5000.
    TZelSectionItem *head = addSection(blank, QStringLiteral("Head"), QStringLiteral("Шапка"), smDocHeader, 5000);
    addLabel(head, {QStringLiteral("TITLE"), CardLeft, 500, CardWidth, 1000, 0, 14, true, TZelAlignment::Center},
             QStringLiteral("МАРШРУТНАЯ КАРТА"));
    addLabel(head, {QStringLiteral("L_ID"), CardLeft, 1700, 3000, 700, Box, 9}, QStringLiteral("Обозначение"));
    addFormula(head, {QStringLiteral("DOC_ID"), CardLeft + 3000, 1700, 8000, 700, Top | Right | Bottom, 11, true},
               QStringLiteral("ID"));
    addLabel(head, {QStringLiteral("L_NAME"), CardLeft + 11000, 1700, 3000, 700, Top | Right | Bottom, 9},
             QStringLiteral("Наименование"));
    // The width is what remains of the card: 27200 - 14000 = 13200, so the cell ends at the same
    // right edge as the table.
    addFormula(head, {QStringLiteral("DOC_NAME"), CardLeft + 14000, 1700, CardWidth - 14000, 700,
                      Top | Right | Bottom, 11, true},
               QStringLiteral("NAME"));
    // No top line here, as this row starts at 2400, exactly where the row above draws its bottom
    // line.
    addLabel(head, {QStringLiteral("L_MATERIAL"), CardLeft, 2400, 3000, 700, Left | Right | Bottom, 9},
             QStringLiteral("Материал"));
    addInput(head, {QStringLiteral("MATERIAL"), CardLeft + 3000, 2400, CardWidth - 3000, 700, Right | Bottom, 10},
             QStringLiteral("Материал: марка, сортамент, стандарт"));
    // Placed so that the headings end at the section's lower edge, 3700 + 1300 = 5000. The first
    // operation row then joins them without a gap and needs no top line.
    addHeadings(head, 5000 - HeadingHeight);

    // Later pages repeat the designation and the headings.
    TZelSectionItem *pageHead =
        addSection(blank, QStringLiteral("PageHead"), QStringLiteral("Шапка листа"), smPageHeader, 2600);
    addLabel(pageHead, {QStringLiteral("L_ID"), CardLeft, 500, 3000, 700, Box, 9}, QStringLiteral("Обозначение"));
    addFormula(pageHead, {QStringLiteral("DOC_ID"), CardLeft + 3000, 500, 8000, 700, Top | Right | Bottom, 11, true},
               QStringLiteral("ID"));
    // The headings again end at the section's lower edge: they start at 1300, just below the
    // designation row that ends at 1200.
    addHeadings(pageHead, 2600 - HeadingHeight);

    TZelSectionItem *operation =
        addSection(blank, QStringLiteral("Operation"), QStringLiteral("Операция"), smPageBodyList, RowHeight);
    // This section's name, "Operation", is what ZelFillDemoRouteCard passes to AddRecord.
    addRowCells(operation, true);
    TZelSectionItem *filler =
        addSection(blank, QStringLiteral("Filler"), QStringLiteral("Пустая строка"), smSpaceFilling, RowHeight);
    addRowCells(filler, false);

    TZelSectionItem *firstFoot = addSection(blank, QStringLiteral("FirstFoot"), QStringLiteral("Основная надпись"),
                                            smPageFooterFirst, 1900);
    // Four cells make two rows of 700, from 300 to 1700, and two pairs of 7500 make 15000 across.
    // The sheet number beside them therefore starts at CardLeft + 15000 and is 1400 high.
    addSignatures(firstFoot, CardLeft, 300,
                  {{"DEVELOPER", "Разраб."}, {"CHECKER", "Пров."}, {"NCONTROL", "Н. контр."}, {"APPROVER", "Утв."}});
    // The place stops at the size, which leaves the default left alignment, so the centring is set
    // on the returned field.
    addFormula(firstFoot, {QStringLiteral("SHEET"), CardLeft + 15000, 300, CardWidth - 15000, 1400, Box, 11},
               SheetFormula)
        ->SetAlign(TZelAlignment::Center);

    TZelSectionItem *foot =
        addSection(blank, QStringLiteral("Foot"), QStringLiteral("Надпись листа"), smPageFooter, 1100);
    addLabel(foot, {QStringLiteral("L_ID"), CardLeft, 300, 3000, 700, Box, 9}, QStringLiteral("Обозначение"));
    addFormula(foot, {QStringLiteral("DOC_ID"), CardLeft + 3000, 300, 12000, 700, Top | Right | Bottom, 10},
               QStringLiteral("ID"));
    // Starts at 15000 because the caption and the designation before it take 3000 + 12000.
    addFormula(foot, {QStringLiteral("SHEET"), CardLeft + 15000, 300, CardWidth - 15000, 700, Box, 11,
                      false, TZelAlignment::Center},
               SheetFormula);
}

void ZelFillTitleSheetBlank(TZelBlank &blank)
{
    constexpr int left = 2000;
    // 2000 + 18500 = 20500 leaves 500 of the 21000 width of the sheet.
    constexpr int width = 18500; // up to 5 mm before the right edge of A4 portrait

    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("ТЛ-ДЕМО"));
    blank.SetCaption(QStringLiteral("Титульный лист"));
    blank.SetVersion(2);
    blank.SetFormat(pfA4);
    blank.SetOrientation(poPortrait);

    TZelSectionItem *head = addSection(blank, QStringLiteral("Head"), QStringLiteral("Шапка"), smDocHeader, 9000);
    addInput(head, {QStringLiteral("COMPANY"), left, 800, width, 800, Bottom, 12, false, TZelAlignment::Center},
             QStringLiteral("Наименование предприятия"));
    // The approval block is 7500 wide from left + 11000, so it ends at the right edge of the text
    // area, 11000 + 7500 = 18500.
    addLabel(head, {QStringLiteral("L_APPROVE"), left + 11000, 2000, 7500, 600, 0, 10, true},
             QStringLiteral("УТВЕРЖДАЮ"));
    addInput(head, {QStringLiteral("APPROVER"), left + 11000, 2600, 7500, 700, Bottom, 10},
             QStringLiteral("Должность, фамилия и инициалы"));
    addFormula(head, {QStringLiteral("DOC_NAME"), left, 4300, width, 1500, 0, 16, true, TZelAlignment::Center},
               QStringLiteral("NAME"));
    addFormula(head, {QStringLiteral("DOC_ID"), left, 5900, width, 900, 0, 12, false, TZelAlignment::Center},
               QStringLiteral("ID"));

    TZelSectionItem *pageHead =
        addSection(blank, QStringLiteral("PageHead"), QStringLiteral("Шапка листа"), smPageHeader, 1400);
    addFormula(pageHead, {QStringLiteral("DOC_ID"), left, 500, 7000, 700, Bottom, 10, true}, QStringLiteral("ID"));
    // Takes the width the designation leaves, 18500 - 7000 = 11500, so the two bottom lines form
    // one rule across the page.
    addFormula(pageHead, {QStringLiteral("DOC_NAME"), left + 7000, 500, width - 7000, 700, Bottom, 10},
               QStringLiteral("NAME"));

    TZelSectionItem *text = addSection(blank, QStringLiteral("Text"), QStringLiteral("Текст"), smPageBodyList, 700);
    // One full-width line without borders that fills its section from top to bottom, so successive
    // text lines follow each other without a gap.
    addInput(text, {QStringLiteral("TEXT"), left, 0, width, 700, 0, 11}, QStringLiteral("Текст"), fsList);

    TZelSectionItem *firstFoot = addSection(blank, QStringLiteral("FirstFoot"), QStringLiteral("Основная надпись"),
                                            smPageFooterFirst, 1900);
    // Two cells fill a single row from 300 to 1000, and the sheet number below starts at exactly
    // 1000.
    addSignatures(firstFoot, left, 300, {{"DEVELOPER", "Разраб."}, {"CHECKER", "Пров."}});
    addFormula(firstFoot, {QStringLiteral("SHEET"), left, 1000, width, 700, Box, 10, false, TZelAlignment::Center},
               SheetFormula);

    TZelSectionItem *foot = addSection(blank, QStringLiteral("Foot"), QStringLiteral("Надпись листа"), smPageFooter, 1100);
    addFormula(foot, {QStringLiteral("DOC_ID"), left, 300, 12000, 700, Box, 10}, QStringLiteral("ID"));
    // Has no left line, because the designation cell before it is a full box and ends at left +
    // 12000, where this one begins.
    addFormula(foot, {QStringLiteral("SHEET"), left + 12000, 300, width - 12000, 700, Top | Right | Bottom, 10,
                      false, TZelAlignment::Center},
               SheetFormula);
}

QByteArray ZelRouteCardBlankXml()
{
    // The blank lives just for this call, and the caller gets the XML bytes. ZelFillProductDemo
    // turns them back into a blank with FromXml before storing it.
    TZelBlank blank;
    ZelFillRouteCardBlank(blank);
    return blank.SaveToXml();
}

QByteArray ZelTitleSheetBlankXml()
{
    TZelBlank blank;
    ZelFillTitleSheetBlank(blank);
    return blank.SaveToXml();
}

// Writes the material into the header and then adds one record for each operation, all within one
// update scope.
void ZelFillDemoRouteCard(TZelDocCore &doc)
{
    struct Operation
    {
        const char *Num, *Workshop, *Section, *Name, *Equipment;
    };
    static const Operation operations[] = {
        {"005", "01", "1", "Заготовительная: отрезать заготовку в размер", "Ленточнопильный станок"},
        {"010", "02", "3", "Токарная: подрезать торцы, центровать", "Токарный станок с ЧПУ"},
        {"015", "02", "3", "Токарная: точить поверхности по эскизу начерно и начисто", "Токарный станок с ЧПУ"},
        {"020", "02", "4", "Фрезерная: фрезеровать шпоночный паз", "Вертикально-фрезерный станок"},
        {"025", "05", "1", "Контрольная: контроль размеров и шероховатости", "Стол ОТК"},
    };
    TZelDocUpdateScope batch(doc);
    // The material field is looked up in the first record of the first part of page one. A
    // document without pages, or with that part empty, gives null instead of an index out of
    // range; the material is then skipped and the operations are still added.
    if (TZelVirtualField *material = doc.Pages().isEmpty() || doc.Pages()[0]->Parts[0].isEmpty()
                                         ? nullptr
                                         : doc.FindField(doc.Pages()[0]->Parts[0][0], QStringLiteral("MATERIAL")))
        doc.ReflowField(material, QStringLiteral("Круг 40 ГОСТ 2590-2006 / 45 ГОСТ 1050-2013"));
    for (const Operation &operation : operations) {
        // The size before the call is the index of the record about to be added at the end: with 3
        // records present, the new one is at 3.
        const int at = int(doc.Records().size());
        // When a record cannot be added, filling stops here and the operations added so far
        // remain.
        if (!doc.AddRecord(QStringLiteral("Operation")))
            return;
        TZelVirtualRecord *record = doc.Records().at(at);
        // Pairs each value with its column name from Columns. A name that the record does not have
        // is passed over below, so a removed column loses its value without stopping the rest.
        const std::pair<const char *, const char *> values[] = {{"NUM", operation.Num},
                                                                {"WORKSHOP", operation.Workshop},
                                                                {"SECTION", operation.Section},
                                                                {"NAME", operation.Name},
                                                                {"EQUIPMENT", operation.Equipment}};
        for (const auto &[name, value] : values)
            if (TZelVirtualField *field = doc.FindField(record, QLatin1String(name)))
                doc.ReflowField(field, QString::fromUtf8(value));
    }
}
