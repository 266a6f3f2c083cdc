/*
 * Writes text as UTF-8 and numbers as integers into new attributes of pugixml elements, and maps
 * alignment, layout and font styles to the integers stored there. append_attribute does not look
 * for an existing name, so a second call with the same name adds a second attribute.
 */
#include "document/ZelDocAttrs.h"

#include <string>

void ZelSetAttr(pugi::xml_node element, const char *name, const QString &value)
{
    element.append_attribute(name) = value.toUtf8().constData();
}

void ZelSetAttr(pugi::xml_node element, const char *name, int value)
{
    element.append_attribute(name) = value;
}

int ZelAlignmentCode(TZelAlignment value)
{
    switch (value) {
    case TZelAlignment::Center: return 1;
    case TZelAlignment::Right: return 2;
    default: return 0;
    }
}

int ZelLayoutCode(TZelLayout value)
{
    switch (value) {
    case TZelLayout::Center: return 1;
    case TZelLayout::Bottom: return 2;
    default: return 0;
    }
}

void ZelSetFontStyleAttrs(pugi::xml_node element, const char *prefix, TZelFontStyles styles)
{
    const auto flag = [&](const char *name, TZelFontStyle style) {
        // The joined name is a temporary that lives until this call returns.
        ZelSetAttr(element, (std::string(prefix) + name).c_str(), styles.testFlag(style) ? 1 : 0);
    };
    flag("Bold", TZelFontStyle::Bold);
    flag("Italic", TZelFontStyle::Italic);
    flag("Underline", TZelFontStyle::Underline);
    flag("StrikeOut", TZelFontStyle::StrikeOut);
}
