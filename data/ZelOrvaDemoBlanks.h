#pragma once
// The blanks of the demo database: the route card of process plans and parts lists, and the
// title sheet of instructions. Built in code so that their geometry is checked by tests.
#include <QByteArray>

class TZelBlank;
class TZelDocCore;

// A4 landscape: a header block (designation, name, material) with the operations table's
// headings, the operations that run over as many pages as they need, and a title block with
// "Лист n из N" at the bottom of every page.
void ZelFillRouteCardBlank(TZelBlank &blank);
// A4 portrait: the title block of the first page, free text lines, the sheet number.
void ZelFillTitleSheetBlank(TZelBlank &blank);

QByteArray ZelRouteCardBlankXml();
QByteArray ZelTitleSheetBlankXml();

// The operations of a sample process plan, for a document on the route card.
void ZelFillDemoRouteCard(TZelDocCore &doc);
