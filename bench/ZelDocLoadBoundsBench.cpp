// What a load holds against what it reads: the peak growth of the resident memory and the time
// of one load, next to the size of the file ("file_KB") and what it inflates to, for files that
// yield little from much (a page entry of empty pages, ignored elements inside a page, the lines
// of one field, one long line in a list field and in a header field, one long formula in the
// blank of a container and in a blank file, many attributes on one element, nested elements,
// text nodes, a blank whose fields are comments, a clipboard payload of the same) and for a real
// document of 2,000 pages (40,000 list records), which must load. "refused" is 1 when the load
// said "Invalid document format!" (or the blank's refusal), 0 when it loaded. Goal: every
// hostile file under 1 MB refused or loaded within 400 MB and 1 s.
#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelDocCore.h"
#include "document/ZelXml.h"
#include "document/ZelZipContainer.h"
#include "foundation/ZelException.h"
#include "tests/support/ZelDocTableFill.h"

#include "ZelBenchMain.h"
#include "ZelBenchMemory.h"
#include "ZelDocBenchBlank.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>

namespace {

using namespace ZelDocBench;

const TZelBlank &benchBlank()
{
    static TZelBlank blank;
    if (blank.Sections().Count() == 0) {
        fillBlank(blank);
        blank.Sections().Items(0)->Fields().Items(0)->SetName(QStringLiteral("Title"));
    }
    return blank;
}

QByteArray blankXml(const TZelBlank &blank)
{
    pugi::xml_document xml;
    ZelAddXmlDeclaration(xml);
    blank.WriteXml(xml, xml.append_child("Document"));
    return "\xEF\xBB\xBF" + ZelXmlToBytes(xml);
}

// A container "F" of the blank whose one page file is the text given.
QByteArray containerWithPages(const QByteArray &pages, const QByteArray &blank = blankXml(benchBlank()))
{
    const QByteArray description = "\xEF\xBB\xBF<Container><Properties><PageLimit Value=\"200\"/></Properties><Files>"
                                   "<File ID=\"F_0000.xml\" Type=\"Blank\"/><File ID=\"F_0001.xml\" Type=\"Pages\"/>"
                                   "</Files></Container>";
    return ZelZipToBytes({{QStringLiteral("F.xml"), description},
                          {QStringLiteral("F_0000.xml"), blank},
                          {QStringLiteral("F_0001.xml"), pages}});
}

QByteArray repeated(const QByteArray &head, const QByteArray &unit, const QByteArray &tail, qint64 megabytes)
{
    QByteArray text = head;
    const qint64 count = (megabytes << 20) / unit.size();
    text.reserve(qsizetype(head.size() + count * unit.size() + tail.size()));
    for (qint64 i = 0; i < count; ++i)
        text += unit;
    return text + tail;
}

// The page entry: N MB of empty pages.
QByteArray emptyPages(qint64 megabytes)
{
    return repeated("\xEF\xBB\xBF<Document><Pages>", "<Page/>", "</Pages></Document>", megabytes);
}

// One page holding N MB of elements the reader ignores.
QByteArray ignoredElements(qint64 megabytes)
{
    return repeated("\xEF\xBB\xBF<Document><Pages><Page><Sections>", "<x/>", "</Sections></Page></Pages></Document>",
                    megabytes);
}

// One record whose list field holds N MB of lines.
QByteArray linesOfOneField(qint64 megabytes)
{
    return repeated("\xEF\xBB\xBF<Document><Pages><Page><Sections><Section ID=\"1\"><Records>"
                    "<Record Name=\"Op\" GroupIndex=\"0\"><Fields><Field Name=\"Text\"><Lines>",
                    "<Line Value=\"a\" UseCF=\"1\"/>", "</Lines></Field></Fields></Record></Records></Section>"
                    "</Sections></Page></Pages></Document>",
                    megabytes);
}

// One record whose list field, or the document header's field, holds one line of N MB.
QByteArray oneLongLine(qint64 megabytes, bool header)
{
    const QByteArray record = header ? "<Section ID=\"0\"><Records><Record Name=\"Head\" GroupIndex=\"0\"><Fields>"
                                       "<Field Name=\"Title\"><Lines><Line Value=\""
                                     : "<Section ID=\"1\"><Records><Record Name=\"Op\" GroupIndex=\"0\"><Fields>"
                                       "<Field Name=\"Text\"><Lines><Line Value=\"";
    return repeated("\xEF\xBB\xBF<Document><Pages><Page><Sections>" + record, "word ",
                    "\" UseCF=\"1\"/></Lines></Field></Fields></Record></Records></Section></Sections></Page></Pages>"
                    "</Document>",
                    megabytes);
}

// One page whose element holds N MB of attributes.
QByteArray attributesOfOneElement(qint64 megabytes)
{
    return repeated("\xEF\xBB\xBF<Document><Pages><Page", " a=\"\"", "/></Pages></Document>", megabytes);
}

// One page holding N million elements nested in each other.
QByteArray nestedElements(qint64 millions)
{
    const qsizetype count = qsizetype(millions * 1'000'000);
    return "\xEF\xBB\xBF<Document><Pages><Page>" + QByteArray("<a>").repeated(count) + QByteArray("</a>").repeated(count)
           + "</Page></Pages></Document>";
}

// One page holding N MB of text nodes, each apart from the next by a comment.
QByteArray textNodes(qint64 megabytes)
{
    return repeated("\xEF\xBB\xBF<Document><Pages><Page>", "x<!---->", "</Page></Pages></Document>", megabytes);
}

// The bench blank with one field whose formula is N MB.
QByteArray blankWithFormula(qint64 megabytes, bool document)
{
    QByteArray xml = document ? blankXml(benchBlank()) : benchBlank().SaveToXml();
    const QByteArray formula = repeated("SUM(", "&quot;1&quot;;", ")", megabytes);
    const QByteArray at = "<Formula Value=\"";
    const qsizetype start = xml.indexOf(at) + at.size();
    return xml.replace(start, xml.indexOf('"', start) - start, formula);
}

// A blank whose one section's fields are N comments.
QByteArray commentBlank(int comments)
{
    return "<Blank><Sections><Section><Properties><Name Value=\"S\"/></Properties><Fields>"
           + QByteArray("<!-- x -->").repeated(comments) + "</Fields></Section></Sections></Blank>";
}

struct TOutcome
{
    double PeakMB = 0;
    double Milliseconds = 0;
    bool Refused = false;
};

TOutcome measure(const std::function<void()> &load)
{
    malloc_trim(0);
    ZelResetPeakResident();
    const double base = ZelResidentMegabytes("VmRSS:");
    TOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    try {
        load();
    } catch (const TZelException &) {
        outcome.Refused = true;
    }
    outcome.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.PeakMB = ZelResidentMegabytes("VmHWM:") - base;
    return outcome;
}

void report(benchmark::State &state, const TOutcome &outcome, qint64 inflated, qint64 fileSize)
{
    state.counters["file_KB"] = double(fileSize) / 1024;
    state.counters["inflated_MB"] = double(inflated) / (1 << 20);
    state.counters["peak_MB"] = outcome.PeakMB;
    state.counters["load_ms"] = outcome.Milliseconds;
    state.counters["refused"] = outcome.Refused ? 1 : 0;
    state.counters["held_per_byte"] = outcome.PeakMB * (1 << 20) / double(std::max<qint64>(inflated, 1));
}

// One load of the container whose page entry is given, once (each shape is measured as a
// user's open would meet it: a fresh document).
void runFile(benchmark::State &state, const QByteArray &bytes, qint64 inflated, const QString &name,
             const std::function<void(const QString &)> &load)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    }
    TOutcome outcome;
    for (auto _ : state)
        outcome = measure([&] { load(file); });
    report(state, outcome, inflated, bytes.size());
}

void runContainer(benchmark::State &state, const QByteArray &pages, const QByteArray &blank = blankXml(benchBlank()))
{
    runFile(state, containerWithPages(pages, blank), pages.size() + blank.size(), QStringLiteral("F.zip"),
            [](const QString &file) {
                TZelDocCore doc;
                doc.LoadFromFile(file);
            });
}

void BM_EmptyPages(benchmark::State &state)
{
    runContainer(state, emptyPages(state.range(0)));
}

void BM_IgnoredElementsInAPage(benchmark::State &state)
{
    runContainer(state, ignoredElements(state.range(0)));
}

void BM_LinesOfOneField(benchmark::State &state)
{
    runContainer(state, linesOfOneField(state.range(0)));
}

void BM_OneLongLineOfAListField(benchmark::State &state)
{
    runContainer(state, oneLongLine(state.range(0), false));
}

void BM_OneLongLineOfAHeaderField(benchmark::State &state)
{
    runContainer(state, oneLongLine(state.range(0), true));
}

void BM_AttributesOfOneElement(benchmark::State &state)
{
    runContainer(state, attributesOfOneElement(state.range(0)));
}

void BM_NestedElements(benchmark::State &state)
{
    runContainer(state, nestedElements(state.range(0)));
}

void BM_TextNodes(benchmark::State &state)
{
    runContainer(state, textNodes(state.range(0)));
}

void BM_LongFormulaInAContainer(benchmark::State &state)
{
    runContainer(state, emptyPages(0), blankWithFormula(state.range(0), true));
}

void BM_LongFormulaInABlankFile(benchmark::State &state)
{
    const QByteArray xml = blankWithFormula(state.range(0), false);
    runFile(state, xml, xml.size(), QStringLiteral("B.xml"), [](const QString &file) {
        TZelBlank blank;
        blank.LoadFromFile(file);
    });
}

void BM_CommentBlank(benchmark::State &state)
{
    const QByteArray xml = commentBlank(int(state.range(0)));
    TOutcome outcome;
    for (auto _ : state) {
        outcome = measure([&] {
            TZelBlank blank;
            blank.LoadFromXml(xml);
        });
    }
    report(state, outcome, xml.size(), xml.size());
}

// A real document: 40,000 list records over about 2,000 pages, saved as the data layer saves.
void BM_RealDocument(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bench.zip"));
    qint64 inflated = 0;
    {
        TZelDocCore source;
        source.AssignBlank(&benchBlank());
        addRecords(source, int(state.range(0)), recordText);
        for (const TZelZipEntry &entry : source.ContainerEntries(QStringLiteral("Bench"), 200))
            inflated += entry.Data.size();
        source.SaveToFile(file, 200);
    }
    TOutcome outcome;
    int pages = 0;
    for (auto _ : state) {
        outcome = measure([&] {
            TZelDocCore doc;
            doc.LoadFromFile(file);
            pages = int(doc.Pages().size());
        });
    }
    state.counters["pages"] = pages;
    report(state, outcome, inflated, QFileInfo(file).size());
}

// A paste of the document's own format whose payload is the given document text.
void runPaste(benchmark::State &state, int code, const QByteArray &data)
{
    const QByteArray payload = "<CF_ZELDOC><Type Value=\"" + QByteArray::number(code) + "\"/><Data>" + data
                               + "</Data></CF_ZELDOC>";
    TOutcome outcome;
    for (auto _ : state) {
        TZelDoc doc;
        doc.ReadOnly = false;
        doc.AssignBlank(&benchBlank());
        doc.AddRecord(QStringLiteral("Op"));
        doc.SelectedRecords = {doc.Records().first()};
        doc.OnInsertDialog = [](TZelDocCore *, TZelDocInsertPlan &plan, const QString &) {
            plan.CheckAll(true);
            return true;
        };
        auto *mime = new QMimeData;
        mime->setData(ZelDocClipboardMimeType(), payload);
        QGuiApplication::clipboard()->setMimeData(mime);
        outcome = measure([&] { doc.PasteFromClipboard(); });
        QGuiApplication::clipboard()->clear();
    }
    report(state, outcome, payload.size(), payload.size());
}

QByteArray documentOf(const QByteArray &pages)
{
    QByteArray blank = blankXml(benchBlank()).mid(3);
    blank.replace("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "");
    blank.replace("</Document>", "");
    QByteArray body = pages.mid(3);
    body.replace("<Document>", "");
    return blank + body;
}

void BM_PasteEmptyPages(benchmark::State &state)
{
    runPaste(state, 1, documentOf(emptyPages(state.range(0))));
}

void BM_PasteRecordsOfLines(benchmark::State &state)
{
    runPaste(state, 5, documentOf(linesOfOneField(state.range(0))));
}

// The densest documents at the limits, made as an editor makes them (AddRecord, ReflowField)
// and saved as a revision is stored: a table of 25 columns by 60,000 rows of short values, of
// 25 by 28,500 rows of full Cyrillic cells, the 20-column table at 70,000 rows, and list texts
// wrapped over some 8 continuations up to the record limit. Beside the file and what its
// entries inflate to: the peak growth of the resident memory while loading ("held_per_byte":
// over the inflated size; goal at most 1.5), what the loaded document keeps ("loaded_MB") and
// whether the load refused it.

void tableBlank(TZelBlank &blank, int columns, int height, TZelSectionMode mode)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("TABLE"));
    addSection(blank, QStringLiteral("Head"), smDocHeader, 1000)->Fields().Add()->SetWidth(10000);
    addSection(blank, QStringLiteral("Foot"), smPageFooter, 1000)->Fields().Add()->SetWidth(10000);
    TZelSectionItem *row = addSection(blank, QStringLiteral("Row"), mode, height);
    const int width = 20000 / columns;
    for (int c = 0; c < columns; ++c) {
        TZelFieldItem *field = row->Fields().Add();
        field->SetName(QStringLiteral("C%1").arg(c));
        field->SetWidth(width);
        field->SetHeight(height);
        field->SetLeft(width * c);
        field->SetStyle(mode == smPageBodyList ? fsList : fsString);
    }
}

void makeDense(int kind, TZelBlank &blank, TZelDocCore &doc)
{
    switch (kind) {
    case 0: {
        tableBlank(blank, 25, 480, smPageBodyFixed);
        doc.AssignBlank(&blank);
        const QString values[] = {QStringLiteral("1"), QStringLiteral("шт"), QStringLiteral("12.5"),
                                  QStringLiteral("Сталь 45")};
        ZelFillTable(doc, 60000, [&](int r, int c) { return values[(r + c) % 4]; });
        break;
    }
    case 1: {
        tableBlank(blank, 25, 480, smPageBodyFixed);
        doc.AssignBlank(&blank);
        const QString text = QStringLiteral("Труба стальная бесшовная 57х3,5 ГОСТ").left(30);
        ZelFillTable(doc, 28500, [&](int r, int c) { return text + QString::number(r * 25 + c); });
        break;
    }
    case 2:
        tableBlank(blank, 20, 1300, smPageBodyFixed);
        doc.AssignBlank(&blank);
        ZelFillTable(doc, 70000, [](int r, int c) { return QString::number(r * 20 + c); });
        break;
    default: {
        tableBlank(blank, 1, 480, smPageBodyList);
        doc.AssignBlank(&blank);
        QString text;
        for (int w = 0; w < 120; ++w)
            text += QStringLiteral("операция%1 ").arg(w);
        TZelHistoryLock lock(doc.History());
        // Far more than the limit lets in (some 27,000).
        while (doc.Records().size() < 40000) {
            try {
                doc.AddRecord(QStringLiteral("Row"));
                doc.ReflowField(doc.Records().last()->Fields[0], text);
            } catch (const TZelException &) {
                break;
            }
        }
        break;
    }
    }
}

void BM_DenseDocumentAtTheLimits(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Dense.zip"));
    qint64 inflated = 0;
    bool saved = true;
    {
        TZelBlank blank;
        TZelDocCore source;
        makeDense(int(state.range(0)), blank, source);
        state.counters["records"] = double(source.Records().size());
        try {
            for (const TZelZipEntry &entry : source.ContainerEntries(QStringLiteral("Dense"), 200))
                inflated += entry.Data.size();
            source.SaveToFile(file, 200);
        } catch (const TZelException &) {
            saved = false;
        }
    }
    TOutcome outcome;
    int pages = 0;
    double loaded = 0;
    for (auto _ : state) {
        if (!saved) {
            state.SkipWithError("the document was not saved");
            break;
        }
        malloc_trim(0);
        const double base = ZelResidentMegabytes("VmRSS:");
        outcome = measure([&] {
            TZelDocCore doc;
            doc.LoadFromFile(file);
            pages = int(doc.Pages().size());
            // What the document itself keeps, its load's texts and trees freed.
            malloc_trim(0);
            loaded = ZelResidentMegabytes("VmRSS:") - base;
        });
    }
    state.counters["pages"] = pages;
    state.counters["loaded_MB"] = loaded;
    report(state, outcome, inflated, QFileInfo(file).size());
}

} // namespace

BENCHMARK(BM_DenseDocumentAtTheLimits)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EmptyPages)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneLongLineOfAListField)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneLongLineOfAHeaderField)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
// 24 M attributes; 5 M nested elements; 5 M text nodes.
BENCHMARK(BM_AttributesOfOneElement)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NestedElements)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextNodes)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongFormulaInAContainer)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongFormulaInABlankFile)->Arg(117)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IgnoredElementsInAPage)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LinesOfOneField)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommentBlank)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealDocument)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PasteEmptyPages)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PasteRecordsOfLines)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
