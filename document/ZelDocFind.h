#pragma once
// Finding and replacing text in the fields of a document, without a window. Matching ignores
// letter case through a fold that maps each code point to one of the same length, so that a
// position in the folded text is the same position in the original ("ß" stays "ß").
#include "document/ZelDocCore.h"

#include <QString>

// Upper case per code point; a code point whose upper case would change the length stays.
QString ZelFoldCase(const QString &text);

// The fields find looks at: visible, editable and heading their group.
bool ZelFieldSearchable(const TZelVirtualField *field);
// Whether the field group's full text holds text (case ignored unless matchCase).
bool ZelFieldMatches(const TZelDocCore &doc, const TZelVirtualField *field, const QString &text, bool matchCase);

// The first searchable matching field after from in search order (pages, parts 0 1 2 or only
// the body, records, fields), from the start when from is null. It does not wrap around.
TZelVirtualField *ZelFindField(const TZelDocCore &doc, const TZelVirtualField *from, const QString &text,
                               bool matchCase, bool bodyOnly);

// Every occurrence of findText in text replaced by replaceText, case ignored; the inserted text
// is not searched again. An empty findText changes nothing.
QString ZelReplaceAllIn(const QString &text, const QString &findText, const QString &replaceText);

// Replaces in every field CheckFieldRight allows of the body records and, unless bodyOnly, of
// the page headers and footers; one undo step. True when a field changed.
bool ZelReplaceInDocument(TZelDocCore &doc, const QString &findText, const QString &replaceText, bool bodyOnly);
