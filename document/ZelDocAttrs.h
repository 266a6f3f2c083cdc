#pragma once
// Writing the attributes of the stored blank and document files, with the codes both use.
#include "foundation/ZelTextUtils.h"

#include <QString>

#include <pugixml.hpp>

void ZelSetAttr(pugi::xml_node element, const char *name, const QString &value);
void ZelSetAttr(pugi::xml_node element, const char *name, int value);
// 0 left, 1 centre, 2 right: the reverse of GetAttrAlignment.
int ZelAlignmentCode(TZelAlignment value);
// 0 top, 1 centre, 2 bottom: the reverse of GetAttrLayout.
int ZelLayoutCode(TZelLayout value);
// prefix + "Bold", "Italic", "Underline", "StrikeOut", each 1 or 0.
void ZelSetFontStyleAttrs(pugi::xml_node element, const char *prefix, TZelFontStyles styles);
