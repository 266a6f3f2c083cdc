// A window with one document control, for walking through it with real input under a virtual
// display (scripts/doc-walk). Opens the document named on the command line, or a demo document
// of operations on several pages. Ctrl+Q quits; with --dump FILE the field texts of every body
// record are written there first, one record a line.
#include "document/ZelDoc.h"
#include "foundation/ZelException.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QShortcut>
#include <QTextStream>

#include <cstdio>

namespace {

// Shows one document in a window and, on quitting, can write its contents as plain text. main
// first takes the dump option out of the arguments, then loads the named document or has fillDemo
// build one: a blank made with addSection and addField, then records added to the document that
// uses it. After that control stays in the event loop until the quit shortcut ends editing, calls
// dump if a file was named, and leaves the loop.
TZelSectionItem *addSection(TZelBlank &blank, const QString &name, TZelSectionMode mode, int height)
{
    TZelSectionItem *section = blank.Sections().Add();
    section->SetName(name);
    section->SetMode(mode);
    section->SetHeight(height);
    section->SetFixedHeight(height);
    return section;
}

// The field takes its height from the section, so the section's height must be set before fields
// are added; addSection does that.
TZelFieldItem *addField(TZelSectionItem *section, const QString &name, int left, int width, TZelFieldStyle style)
{
    TZelFieldItem *field = section->Fields().Add();
    field->SetName(name);
    field->SetLeft(left);
    field->SetWidth(width);
    field->SetHeight(section->Height());
    field->SetStyle(style);
    TZelMargin &margin = field->Margin();
    margin.SetBottom(50);
    margin.SetRight(50);
    return field;
}

void fillDemo(TZelDoc &doc)
{
    TZelBlank blank;
    {
        // The inner block closes this batch before the blank is assigned to the document.
        TZelUpdateScope batch(blank);
        blank.SetID(QStringLiteral("DEMO"));
        blank.SetStyle(psGrid);
        addField(addSection(blank, QStringLiteral("Head"), smDocHeader, 2500), QStringLiteral("Title"), 0, 19000,
                 fsString);
        addField(addSection(blank, QStringLiteral("PageHead"), smPageHeader, 1000), QStringLiteral("Sheet"), 0, 19000,
                 fsString);
        // The four columns meet without gaps and fill the width of the other sections' fields:
        // 1500 + 11000 + 3000 + 3500 = 19000.
        TZelSectionItem *op = addSection(blank, QStringLiteral("Op"), smPageBodyList, 800);
        addField(op, QStringLiteral("Num"), 0, 1500, fsString);
        addField(op, QStringLiteral("Text"), 1500, 11000, fsList);
        addField(op, QStringLiteral("Date"), 12500, 3000, fsDate);
        addField(op, QStringLiteral("Qty"), 15500, 3500, fsNum);
        TZelSectionItem *foot = addSection(blank, QStringLiteral("Foot"), smPageFooter, 1500);
        TZelFieldItem *pages = addField(foot, QStringLiteral("Pages"), 0, 19000, fsString);
        pages->SetEditable(false);
        pages->SetFormula(QStringLiteral(R"(SUM("Лист ";PAGENUM;" из ";PAGESCNT))"));
    }
    doc.AssignBlank(&blank);
    TZelDocUpdateScope batch(doc);
    // The title can be reached only once the blank is assigned. dump reads it back by the same
    // position, 0, 0, 0.
    doc.ReflowField(doc.Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Маршрутная карта"));
    for (int i = 0; i < 70; ++i) {
        doc.AddRecord(QStringLiteral("Op"));
        TZelVirtualRecord *record = doc.Records().last();
        // Fields are indexed in the order they were added to "Op": 0 is Num, 1 is Text. Num runs
        // 5, 10, up to 350 for the 70th record; Date and Qty are not filled.
        doc.ReflowField(record->Fields[0], QString::number((i + 1) * 5));
        doc.ReflowField(record->Fields[1], QStringLiteral("Операция %1: точить поверхность").arg(i + 1));
    }
}

// Writes the title, one line for each record and the selection count last. The first demo record
// begins "Num=5|Text=Операция 1: точить поверхность". A file that cannot be opened is skipped
// silently, and quitting goes on.
void dump(TZelDoc &doc, const QString &fileName, qsizetype selected)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    out << "Title=" << doc.GetFieldValue(0, 0, 0, QStringLiteral("Title")) << '\n';
    for (int i = 0; i < int(doc.Records().size()); ++i) {
        QStringList texts;
        for (const TZelVirtualField *field : doc.Records().at(i)->Fields)
            texts << field->BlankField->Name() + u'=' + doc.GetRecordFieldValue(i, field->BlankField->Name());
        out << texts.join(u'|') << '\n';
    }
    out << "Selected=" << selected << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString dumpFile;
    const qsizetype at = args.indexOf(QStringLiteral("--dump"));
    // Both words are removed so that the first argument left is the document: "--dump out.txt a"
    // leaves just "a".
    if (at >= 0 && at + 1 < args.size()) {
        dumpFile = args.at(at + 1);
        args.remove(at, 2);
    }
    TZelDoc doc;
    doc.setWindowTitle(QStringLiteral("zeldocview"));
    doc.ReadOnly = false;
    doc.SetShowEditable(true);
    doc.OnErrorEvent = [](TZelDocCore *, const QString &error) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error));
    };
    // Runs before the window is shown, so a document that fails to load with a TZelException ends
    // the program with status 1 and no window.
    try {
        if (args.isEmpty())
            fillDemo(doc);
        else
            doc.LoadFromFile(args.first());
    } catch (const TZelException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    auto *quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &doc);
    // Works from whichever window of the program has the focus, a field's editor included.
    quit->setContext(Qt::ApplicationShortcut);
    // Capturing by reference holds because doc and dumpFile live in main until exec() has
    // returned.
    QObject::connect(quit, &QShortcut::activated, &app, [&] {
        // Counted before editing ends, so the figure is the selection at the moment of the key
        // press, whatever EditField does to it.
        const qsizetype selected = doc.SelectedFields.size();
        doc.EditField(nullptr);
        if (!dumpFile.isEmpty())
            dump(doc, dumpFile, selected);
        app.quit();
    });
    doc.resize(900, 700);
    doc.move(0, 0);
    doc.show();
    return app.exec();
}
