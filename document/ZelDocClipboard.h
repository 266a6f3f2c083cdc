#pragma once
// The document's own clipboard format "CF_ZELDOC": an XML text (without byte-order mark) whose
// root "CF_ZELDOC" holds "Type" (the mode's code in "Value") and "Data" (the content). Building
// and reading the payload need no window; the control puts it on the system clipboard.
#include "document/ZelDocCore.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

// The MIME type the format travels under.
QString ZelDocClipboardMimeType();

// The code written for a mode: 1 document, 2 blank, 3 pages, 5 records, 7 sketches; -1 for
// cmField, which is never written.
int ZelClipboardModeCode(TZelDocClipboardMode mode);
// Raises "Unknown clipboard format!" for a code outside the table.
TZelDocClipboardMode ZelClipboardModeOfCode(int code);

// The payload of the mode; empty when there is nothing to put on the clipboard (cmField, no
// body record or no sketch with a picture selected).
QByteArray ZelBuildClipboardPayload(TZelDocCore &doc, TZelDocClipboardMode mode);

struct TZelClipboardPayload
{
    pugi::xml_document Xml;
    TZelDocClipboardMode Mode = cmDocument;
    pugi::xml_node Data;
};
// False for a payload to ignore (root not "CF_ZELDOC", no "Type" or no "Data"). Raises for text
// that is not well-formed XML and for an unknown code.
bool ZelParseClipboardPayload(const QByteArray &bytes, TZelClipboardPayload &payload);

// Reads the "Sketch" children of data onto a body record as one undo step; sketches without a
// picture made from their own bytes are dropped. The number added; refused (when given) counts
// the sketches that carried bytes no picture could be read from (a damaged or unknown picture,
// or one larger than the image reader takes).
int ZelPasteSketches(TZelDocCore &doc, TZelVirtualRecord *record, const pugi::xml_node &data, int *refused = nullptr);
// The message for sketches a paste refused: how many of how many.
QString ZelRefusedSketchesMessage(int refused, int offered);
