#pragma once
// A blank for the document control's tests: a title, a flowing list section, a section with
// overlapping and rotated fields, a section with a formula field, and a footer. At 96 pixels
// per inch 1000 units (10 mm) are 38 pixels; the fixed text measures give 6 pixels a character.
#include "ZelDocFixture.h"

inline void FillViewBlank(TZelBlank &blank)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("VIEW"));
    AddDocField(AddDocSection(blank, QStringLiteral("DocHead"), smDocHeader, 3000), QStringLiteral("Title"), 10000,
                fsString);
    AddDocField(AddDocSection(blank, QStringLiteral("PageHead"), smPageHeader, 1000), QStringLiteral("Sheet"), 5000,
                fsString);
    TZelSectionItem *op = AddDocSection(blank, QStringLiteral("Op"), smPageBodyList, 1000);
    AddDocField(op, QStringLiteral("Num"), 1000, fsString);
    AddDocField(op, QStringLiteral("Text"), 5000, fsList)->SetLeft(1000);
    TZelSectionItem *over = AddDocSection(blank, QStringLiteral("Over"), smPageBodyFixed, 1000);
    AddDocField(over, QStringLiteral("Wide"), 8000, fsString);
    AddDocField(over, QStringLiteral("Narrow"), 2000, fsDate)->SetLeft(1000);
    TZelFieldItem *up = AddDocField(over, QStringLiteral("Up"), 3000, fsNum);
    up->SetLeft(9000);
    TZelFieldFont font = up->Font();
    font.Orientation = 900;
    up->SetFont(font);
    TZelSectionItem *calc = AddDocSection(blank, QStringLiteral("Calc"), smPageBodyFixed, 1000);
    TZelFieldItem *label = AddDocField(calc, QStringLiteral("Label"), 6000, fsString);
    label->SetEditable(false);
    label->SetFormula(QStringLiteral(R"(SUM("NR";NUMREC))"));
    TZelFieldItem *broken = AddDocField(calc, QStringLiteral("Broken"), 4000, fsString);
    broken->SetLeft(6000);
    broken->SetEditable(false);
    broken->SetFormula(QStringLiteral(R"(CALCCOLUMN("x";"Num";"SUM";""))"));
    AddDocField(AddDocSection(blank, QStringLiteral("Foot"), smPageFooter, 2000), QStringLiteral("Sign"), 5000,
                fsString);
}
