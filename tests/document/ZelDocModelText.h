/*
 * Turns a blank or a whole document into an ordered list of name=value lines, so that two models
 * can be compared as plain string lists. The text of a document starts with that of its blank,
 * goes on with the totals, and then walks page, part, record and field down to each text line and
 * sketch. The small formatters for bytes, fonts, sides and pictures each give one value for the
 * end of a line. Nothing is stored between calls and the models are only read. Lines are compared
 * by position, so the order in which they are added is part of the result.
 */
#pragma once
// Every property of a blank and of a document as lines of text, one property a line, named by
// where it stands: two models are equal when their texts are, and the first line that differs
// names the property. Round trips compare the model loaded from an input with the model loaded
// from what was saved of it, so that a writer that drops or changes a property is seen.
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

namespace ZelDocModel {

// Large contents are reduced to their size and MD5 digest: the line stays short, yet a change in
// the bytes shows. Empty bytes give "none", with no digest.
inline QString bytesText(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("none")
                           : QStringLiteral("%1 bytes %2").arg(bytes.size()).arg(QString::fromLatin1(
                                 QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

inline QString fontText(const TZelFieldFont &font)
{
    return QStringLiteral("name=%1 size=%2 color=%3 style=%4 orientation=%5")
        .arg(font.Name)
        .arg(font.Size)
        .arg(font.Color)
        .arg(int(font.Style))
        .arg(font.Orientation);
}

inline QString sidesText(const TZelSides &sides)
{
    return QStringLiteral("%1 %2 %3 %4").arg(sides.Left()).arg(sides.Top()).arg(sides.Right()).arg(sides.Bottom());
}

// Appends the lines of one field, each starting with the given path, as in
// "section[0].field[2].Left=100". Both lambdas hold references to the arguments and must not
// outlive the call.
inline void blankField(QStringList &out, const QString &at, const TZelFieldItem &f)
{
    auto add = [&](const char *name, const QString &value) { out << at + u'.' + QLatin1String(name) + u'=' + value; };
    auto num = [&](const char *name, qint64 value) { add(name, QString::number(value)); };
    add("Name", f.Name());
    num("Left", f.Left());
    num("Top", f.Top());
    num("Width", f.Width());
    num("Height", f.Height());
    add("Margin", sidesText(f.Margin()) + QStringLiteral(" color=%1").arg(f.Margin().Color()));
    add("Padding", sidesText(f.Padding()));
    // The anchor is written by name because the two compared models hold different objects, whose
    // addresses never match. A field with no anchor gives an empty value.
    add("AnchorField", f.AnchorField() ? f.AnchorField()->Name() : QString());
    num("Align", int(f.Align()));
    num("Color", f.Color());
    num("Editable", f.Editable());
    add("Font", fontText(f.Font()));
    add("Formula", f.Formula());
    add("Hint", f.Hint());
    num("Layout", int(f.Layout()));
    num("Style", int(f.Style()));
    add("TextFormat", f.TextFormat());
    num("TextSeparator", f.TextSeparator());
    num("Transparent", f.Transparent());
    num("Visible", f.Visible());
    // The separator is a backslash followed by the letter n, not a line break, so a field with
    // several lines still takes one entry: "a" and "b" give Lines=a\nb.
    add("Lines", f.Lines().join(QStringLiteral("\\n")));
}

inline QStringList blankText(const TZelCustomBlank &blank)
{
    QStringList out;
    auto add = [&](const QString &name, const QString &value) { out << name + u'=' + value; };
    auto num = [&](const QString &name, qint64 value) { add(name, QString::number(value)); };
    add(QStringLiteral("blank.ID"), blank.ID());
    add(QStringLiteral("blank.Caption"), blank.Caption());
    num(QStringLiteral("blank.Version"), blank.Version());
    num(QStringLiteral("blank.Format"), int(blank.Format()));
    num(QStringLiteral("blank.Orientation"), int(blank.Orientation()));
    num(QStringLiteral("blank.Width"), blank.Width());
    num(QStringLiteral("blank.Height"), blank.Height());
    num(QStringLiteral("blank.Color"), blank.Color());
    num(QStringLiteral("blank.Style"), int(blank.Style()));
    num(QStringLiteral("blank.BackgroundMode"), int(blank.BackgroundMode()));
    add(QStringLiteral("blank.Background"), bytesText(blank.Background()));
    add(QStringLiteral("blank.Padding"), sidesText(blank.Padding()));
    const TZelSections &sections = blank.Sections();
    // The count comes before the sections themselves, so a lost or added section is first seen
    // here as a plain number and not as a shifted name further down.
    num(QStringLiteral("blank.Sections"), sections.Count());
    for (int s = 0; s < sections.Count(); ++s) {
        const TZelSectionItem &section = *sections.Items(s);
        const QString at = QStringLiteral("section[%1].").arg(s);
        add(at + QStringLiteral("Name"), section.Name());
        add(at + QStringLiteral("Caption"), section.Caption());
        num(at + QStringLiteral("Extension"), section.Extension());
        add(at + QStringLiteral("ExtensionName"), section.ExtensionName());
        num(at + QStringLiteral("FatIndex"), section.FatIndex());
        num(at + QStringLiteral("Mode"), int(section.Mode()));
        num(at + QStringLiteral("FixedHeight"), section.FixedHeight());
        num(at + QStringLiteral("Height"), section.Height());
        const TZelFields &fields = section.Fields();
        num(at + QStringLiteral("Fields"), fields.Count());
        for (int f = 0; f < fields.Count(); ++f)
            blankField(out, at + QStringLiteral("field[%1]").arg(f), *fields.Items(f));
    }
    return out;
}

// The size of the decoded bitmap stands beside the digest of the data, so equal bytes that were
// decoded on one side only still differ. A null picture gives "none".
inline QString pictureText(const TZelVirtualData *picture)
{
    if (!picture)
        return QStringLiteral("none");
    return QStringLiteral("file=%1 data=%2 bitmap=%3x%4")
        .arg(picture->FileName, bytesText(picture->Data))
        .arg(picture->Bitmap.width())
        .arg(picture->Bitmap.height());
}

// Needs a record with its section set and fields with their blank field set, since both are
// dereferenced without a check. Sketches follow the fields.
inline void recordText(QStringList &out, const QString &at, const TZelVirtualRecord &record)
{
    out << at + QStringLiteral(".Section=") + record.Section->Name();
    // Only the presence of a previous record is written, as 1 or 0, since its address would differ
    // between two equal documents.
    out << at + QStringLiteral(".Continues=%1").arg(record.Prev ? 1 : 0);
    out << at + QStringLiteral(".Height=%1 FixedHeight=%2").arg(record.Height).arg(record.FixedHeight);
    for (int f = 0; f < record.Fields.size(); ++f) {
        const TZelVirtualField &field = *record.Fields.at(f);
        const QString fat = at + QStringLiteral(".field[%1].").arg(f);
        out << fat + QStringLiteral("Name=") + field.BlankField->Name();
        out << fat + QStringLiteral("Top=%1 Height=%2").arg(field.Top).arg(field.Height);
        out << fat + QStringLiteral("Color=%1").arg(field.Color);
        // The format of a continuation is its head's: that is what it is drawn in.
        const TZelVirtualField &head = *TZelDocCore::HeadField(const_cast<TZelVirtualField *>(&field));
        // Colour above is the field's own, while alignment, layout and font are read through the
        // head. A continuation that holds other values of these three therefore gives the same
        // text.
        out << fat + QStringLiteral("Align=%1 Layout=%2").arg(int(head.Align)).arg(int(head.Layout));
        out << fat + QStringLiteral("Font=") + fontText(head.Font);
        out << fat + QStringLiteral("Picture=") + pictureText(field.Picture.get());
        for (int l = 0; l < field.Lines.size(); ++l)
            out << fat + QStringLiteral("line[%1]=%2 cf=%3").arg(l).arg(field.Lines.at(l).Text).arg(field.Lines.at(l).UseCF);
    }
    for (int k = 0; k < record.Sketches.size(); ++k) {
        const TZelVirtualSketch &sketch = *record.Sketches.at(k);
        out << at + QStringLiteral(".sketch[%1]=left=%2 top=%3 height=%4 width=%5 transparent=%6 color=%7 picture=%8")
                        .arg(k)
                        .arg(sketch.Left)
                        .arg(sketch.Top)
                        .arg(sketch.Height)
                        .arg(sketch.Width)
                        .arg(sketch.Transparent)
                        .arg(sketch.TransparentColor)
                        .arg(pictureText(sketch.Picture.get()));
    }
}

// The blank, then every page with its records, top to bottom, continuation records included.
inline QStringList documentText(const TZelDocCore &doc)
{
    // The blank goes first, so a difference in the form is reported before the differences in
    // layout that it may cause on the pages.
    QStringList out = blankText(doc.Blank());
    out << QStringLiteral("pages=%1 records=%2 sketches=%3")
               .arg(doc.Pages().size())
               .arg(doc.Records().size())
               .arg(doc.Sketches().size());
    for (int p = 0; p < doc.Pages().size(); ++p)
        for (int part = 0; part < 3; ++part) {
            const QList<TZelVirtualRecord *> &records = doc.Pages().at(p)->Parts[part];
            // Records are numbered from 0 within their part of their page. A record that moves to
            // another page thus changes its path even when its content is the same.
            for (int r = 0; r < records.size(); ++r)
                recordText(out, QStringLiteral("page[%1].part[%2].record[%3]").arg(p).arg(part).arg(r), *records.at(r));
        }
    return out;
}

// The first line where the two differ, "" when they are equal.
inline QString firstDifference(const QStringList &expected, const QStringList &actual)
{
    // The shorter length bounds the loop, so the index is valid in both lists.
    const qsizetype n = std::min(expected.size(), actual.size());
    for (qsizetype i = 0; i < n; ++i)
        if (expected.at(i) != actual.at(i))
            return QStringLiteral("expected \"%1\", got \"%2\"").arg(expected.at(i), actual.at(i));
    // Here the first n lines are equal, so the longer list has a line at index n and the shorter
    // has not. With 3 lines expected and 5 got, n is 3 and the fourth line of the actual text is
    // quoted.
    if (expected.size() != actual.size())
        return QStringLiteral("expected %1 lines, got %2: \"%3\"")
            .arg(expected.size())
            .arg(actual.size())
            .arg(expected.size() > n ? expected.at(n) : actual.at(n));
    return {};
}

// A short account of a loaded document: what a kept fuzz input is expected to load to.
inline QString documentSummary(const TZelDocCore &doc)
{
    // Fields are counted in the sections of the blank, not in the records, so the number does not
    // grow with the pages.
    int fields = 0;
    for (int s = 0; s < doc.Blank().Sections().Count(); ++s)
        fields += doc.Blank().Sections().Items(s)->Fields().Count();
    return QStringLiteral("blank \"%1\" of %2 sections and %3 fields; %4 pages, %5 records, %6 sketches")
        .arg(doc.Blank().ID())
        .arg(doc.Blank().Sections().Count())
        .arg(fields)
        .arg(doc.Pages().size())
        .arg(doc.Records().size())
        .arg(doc.Sketches().size());
}

} // namespace ZelDocModel
