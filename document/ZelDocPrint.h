#pragma once
// The arithmetic of printing a document: the zoom at which a page fills the printer's page and
// the pages a print range covers.
#include <QtGlobal>

// The zoom (percent) at which a page of pageWidth x pageHeight pixels, measured at zoom and the
// printer's resolution, fills printerWidth x printerHeight: the smaller of the width and the
// height fit, so the page keeps its proportions. An extent of 0 or below counts as no fit;
// with none, 0 (which the scale ignores).
int ZelPrintZoom(int printerWidth, int printerHeight, int zoom, int pageWidth, int pageHeight);

// Pages from..to (from 1), within 1..pageCount; To < From when nothing is to print.
struct TZelPrintRange
{
    int From = 1;
    int To = 0;
};
// All pages, or from..to when the page-numbers range was chosen.
TZelPrintRange ZelPrintRangeOf(int pageCount, bool pageNumbers, int from, int to);
