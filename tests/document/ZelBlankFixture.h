/*
 * Supplies the two halves of a round-trip check on blanks: FillFixtureBlank builds a blank with
 * awkward values, and ExpectSameBlank compares two blanks through their sections, fields and
 * fonts. The comparison descends from blank to section to field, with trace scopes that put the
 * section and field names into a failure message. Sections are matched by position and fields by
 * name. Mostly EXPECT is used, so one run reports many differences; ASSERT stands where going on
 * would read a missing element.
 */
#pragma once
// A small blank that uses every property the XML form carries, and a field-by-field
// comparison of two blanks.
#include "document/ZelBlank.h"

#include <gtest/gtest.h>

#include "support/ZelTestPrinters.h"

// Adds three sections to whatever the blank already holds, so pass an empty one if exactly these
// are wanted.
inline void FillFixtureBlank(TZelCustomBlank &blank)
{
    // Has to be a named variable: it lives until the function returns and so spans the changes
    // below, where a temporary would end on this line.
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("ГОСТ-3.1118"));
    // Quotes, an ampersand and angle brackets have to be escaped in XML, so a writer that skips
    // this fails on the caption.
    blank.SetCaption(QStringLiteral("Маршрутная карта \"МК\" & <лист 1>"));
    blank.SetVersion(3);
    blank.SetFormat(pfA3);
    blank.SetOrientation(poLandscape);
    // The three colour bytes differ, so swapped channels would show up.
    blank.SetColor(0x00F0E0D0);
    blank.SetStyle(psGrid);
    blank.SetBackgroundMode(pbmTexture);
    blank.Padding().SetLeft(500);
    // A negative padding among positive ones checks that the sign survives.
    blank.Padding().SetTop(-20);
    blank.Padding().SetRight(700);
    blank.Padding().SetBottom(800);

    TZelSectionItem *head = blank.Sections().Add();
    head->SetName(QStringLiteral("Head"));
    head->SetCaption(QStringLiteral("Шапка"));
    head->SetMode(smDocHeader);
    // Differs from the height set next, so that neither value can stand in for the other
    // unnoticed.
    head->SetFixedHeight(4000);
    head->SetHeight(3900);
    TZelFieldItem *title = head->Fields().Add();
    title->SetName(QStringLiteral("Title"));
    title->SetLeft(100);
    title->SetTop(200);
    title->SetWidth(5000);
    title->SetHeight(800);
    title->SetEditable(false);
    title->SetFormula(QStringLiteral("UPCASE(NAME)"));
    title->SetAlign(TZelAlignment::Center);
    title->SetLayout(TZelLayout::Bottom);
    title->Margin().SetLeft(50);
    title->Margin().SetBottom(25);
    title->Margin().SetColor(0x800000);
    TZelFieldFont font;
    font.Name = QStringLiteral("Gost Type AU");
    font.Size = 14;
    font.Color = 0x0000FF;
    // Two flags together, to show that the style is kept as a set and not as a single choice.
    font.Style = TZelFontStyle::Bold | TZelFontStyle::Italic;
    font.Orientation = 900;
    title->SetFont(font);

    TZelSectionItem *body = blank.Sections().Add();
    body->SetName(QStringLiteral("Операция"));
    body->SetMode(smPageBodyList);
    body->SetExtension(true);
    body->SetExtensionName(QStringLiteral("Переход"));
    body->SetFatIndex(2);
    TZelFieldItem *qty = body->Fields().Add();
    qty->SetName(QStringLiteral("Qty"));
    qty->SetStyle(fsNum);
    qty->SetTextFormat(QStringLiteral("0.00"));
    // XML parsers turn a raw tab inside an attribute value into a space, so there it would have to
    // be written as a character reference.
    qty->SetHint(QStringLiteral("Количество\tшт."));
    qty->SetTextSeparator('|');
    qty->SetTransparent(true);
    qty->SetColor(0x00FFFF);
    qty->Padding().SetLeft(10);
    qty->Padding().SetRight(-5);
    TZelFieldItem *unit = body->Fields().Add();
    unit->SetName(QStringLiteral("Ед"));
    // The empty line in the middle must survive: dropping it would leave two lines instead of
    // three.
    unit->SetLines({QStringLiteral("шт."), QString(), QStringLiteral("кг")});
    unit->SetVisible(false);
    unit->SetLeft(-300);
    unit->SetTop(50);
    // Anchored to a field that comes later in the list: written after its anchor.
    TZelFieldItem *note = body->Fields().Add();
    note->SetName(QStringLiteral("Note"));
    // Anchors form a chain, unit to note to qty. The list order is qty, unit, note, but with
    // anchors first it becomes qty, note, unit. The link can be set only now, since it needs the
    // pointer to note.
    unit->SetAnchorField(note);
    note->SetAnchorField(qty);

    TZelSectionItem *footer = blank.Sections().Add();
    // This section gets no name, caption or fields, which covers the nearly empty case along with
    // a negative fixed height.
    footer->SetMode(smPageFooterFirst);
    footer->SetFixedHeight(-10);
}

inline void ExpectSameFont(const TZelFieldFont &a, const TZelFieldFont &b)
{
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.Style, b.Style);
    EXPECT_EQ(a.Orientation, b.Orientation);
}

inline void ExpectSameField(const TZelFieldItem &a, const TZelFieldItem &b)
{
    SCOPED_TRACE(a.Name().toStdString());
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Left(), b.Left());
    EXPECT_EQ(a.Top(), b.Top());
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    // The absolute position is compared besides the field's own Left and Top.
    EXPECT_EQ(a.AbsoluteLeft(), b.AbsoluteLeft());
    EXPECT_EQ(a.AbsoluteTop(), b.AbsoluteTop());
    EXPECT_TRUE(a.Margin().SameAs(b.Margin()));
    EXPECT_TRUE(a.Padding().SameAs(b.Padding()));
    // Anchors are compared by name, because the pointers lead into two different blanks. No anchor
    // counts as an empty name.
    EXPECT_EQ(a.AnchorField() ? a.AnchorField()->Name() : QString(),
              b.AnchorField() ? b.AnchorField()->Name() : QString());
    EXPECT_EQ(a.Align(), b.Align());
    EXPECT_EQ(a.Color(), b.Color());
    EXPECT_EQ(a.Editable(), b.Editable());
    ExpectSameFont(a.Font(), b.Font());
    EXPECT_EQ(a.Formula(), b.Formula());
    // Checks merely that both or neither have a parsed formula; the formula text is compared on
    // its own.
    EXPECT_EQ(a.ParsedFormula() != nullptr, b.ParsedFormula() != nullptr);
    EXPECT_EQ(a.Hint(), b.Hint());
    EXPECT_EQ(a.Layout(), b.Layout());
    EXPECT_EQ(a.Style(), b.Style());
    EXPECT_EQ(a.TextFormat(), b.TextFormat());
    EXPECT_EQ(a.TextSeparator(), b.TextSeparator());
    EXPECT_EQ(a.Transparent(), b.Transparent());
    EXPECT_EQ(a.Visible(), b.Visible());
    EXPECT_EQ(a.Lines(), b.Lines());
}

// Fields are compared by name: a read blank lists anchored fields after their anchor.
inline void ExpectSameBlank(const TZelCustomBlank &a, const TZelCustomBlank &b)
{
    EXPECT_EQ(a.ID(), b.ID());
    EXPECT_EQ(a.Caption(), b.Caption());
    EXPECT_EQ(a.Version(), b.Version());
    EXPECT_EQ(a.Format(), b.Format());
    EXPECT_EQ(a.Orientation(), b.Orientation());
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    EXPECT_EQ(a.Color(), b.Color());
    EXPECT_EQ(a.Style(), b.Style());
    EXPECT_EQ(a.BackgroundMode(), b.BackgroundMode());
    EXPECT_EQ(a.Background(), b.Background());
    EXPECT_TRUE(a.Padding().SameAs(b.Padding()));
    // Ends the comparison on unequal counts, since the loop uses the same index in both blanks.
    // ASSERT leaves this function alone; the calling test carries on.
    ASSERT_EQ(a.Sections().Count(), b.Sections().Count());
    for (int s = 0; s < a.Sections().Count(); ++s) {
        const TZelSectionItem &x = *a.Sections().Items(s);
        const TZelSectionItem &y = *b.Sections().Items(s);
        SCOPED_TRACE(x.Name().toStdString());
        EXPECT_EQ(x.Name(), y.Name());
        EXPECT_EQ(x.Caption(), y.Caption());
        EXPECT_EQ(x.Extension(), y.Extension());
        EXPECT_EQ(x.ExtensionName(), y.ExtensionName());
        EXPECT_EQ(x.FatIndex(), y.FatIndex());
        EXPECT_EQ(x.Mode(), y.Mode());
        EXPECT_EQ(x.FixedHeight(), y.FixedHeight());
        EXPECT_EQ(x.Height(), y.Height());
        // Equal counts plus a match for each name rule out extra fields in b, provided that the
        // names within a section are unique.
        ASSERT_EQ(x.Fields().Count(), y.Fields().Count());
        for (int f = 0; f < x.Fields().Count(); ++f) {
            const TZelFieldItem *other = y.Fields().FindByName(x.Fields().Items(f)->Name());
            // Guards the dereference below and names the field that was not found.
            ASSERT_TRUE(other) << x.Fields().Items(f)->Name().toStdString();
            ExpectSameField(*x.Fields().Items(f), *other);
        }
    }
}
