// Document commands on a long list (4,000 records fill about 200 pages, 40,000 about 2,000):
// finding a text only the last record holds (one walk over every field), replacing a word in a
// few records, copying two records to the clipboard payload and reading it back, and printing
// one page to PDF. Each must grow at most linearly with the length.
#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelDocFind.h"
#include "document/ZelDocHistory.h"

#include "ZelBenchMain.h"
#include "ZelDocBenchBlank.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace ZelDocBench;

TZelDoc &documentOf(int records)
{
    return longDocument(records, [records](int i) {
        // Only the last record holds the text that is found.
        if (i == records - 1)
            return QStringLiteral("Straße am Ende");
        return QStringLiteral("Операция %1: точить поверхность, снять фаски").arg(i)
               + (i % 1000 == 999 ? QStringLiteral(" Kontrolle") : QString());
    });
}

void report(benchmark::State &state, TZelDoc &doc)
{
    state.counters["pages"] = double(doc.PageCount());
}

// The same search side by side with QTextDocument::find, case ignored, over the same texts
// (one block a field text): "ratio" is the time of the document's search over QTextDocument's.
void BM_FindTheLastRecord(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    TZelDoc &doc = documentOf(int(state.range(0)));
    QStringList texts;
    for (const TZelVirtualPage *page : doc.Pages())
        for (const TZelVirtualRecord *record : page->Parts[1])
            for (const TZelVirtualField *field : record->Fields)
                if (!field->Prev)
                    texts << doc.FieldText(field);
    QTextDocument reference;
    reference.setPlainText(texts.join(u'\n'));
    const QString needle = QStringLiteral("straße am");
    double findSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ZelFindField(doc, nullptr, needle, false, true));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(reference.find(needle).position());
        referenceSeconds += std::chrono::duration<double>(Clock::now() - middle).count();
        findSeconds += std::chrono::duration<double>(middle - start).count();
    }
    const double n = double(state.iterations());
    state.counters["find_ms"] = 1000 * findSeconds / n;
    state.counters["qtextdocument_ms"] = 1000 * referenceSeconds / n;
    state.counters["ratio"] = findSeconds / referenceSeconds;
    report(state, doc);
}

// One record in a thousand holds the word: the replacement and its undo.
void BM_ReplaceAWordAndUndo(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    for (auto _ : state) {
        ZelReplaceInDocument(doc, QStringLiteral("kontrolle"), QStringLiteral("Prüfung"), true);
        doc.Undo();
    }
    report(state, doc);
}

void BM_CopyTwoRecordsAndReadThemBack(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    doc.EditField(nullptr);
    doc.SelectedRecords = {doc.Records().at(doc.Records().size() / 2), doc.Records().at(3)};
    for (auto _ : state) {
        const QByteArray payload = ZelBuildClipboardPayload(doc, cmRecords);
        TZelClipboardPayload parsed;
        ZelParseClipboardPayload(payload, parsed);
        TZelDocCore pasted;
        pasted.LoadFromXml(parsed.Xml, parsed.Data);
        benchmark::DoNotOptimize(pasted.Records().size());
    }
    doc.SelectedRecords.clear();
    report(state, doc);
}

void BM_PrintOnePageToPdf(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
    const int middle = doc.PageCount() / 2;
    for (auto _ : state)
        doc.PrintPages(printer, middle, middle);
    report(state, doc);
}

BENCHMARK(BM_FindTheLastRecord)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAWordAndUndo)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTwoRecordsAndReadThemBack)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintOnePageToPdf)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
