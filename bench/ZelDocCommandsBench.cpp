// Document commands on a long list (4,000 records fill about 200 pages, 40,000 about 2,000):
// finding a text only the last record holds (one walk over every field), replacing a word in a
// few records, copying two records to the clipboard payload and reading it back, and printing
// one page to PDF. Each must grow at most linearly with the length.
#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelDocFind.h"
#include "document/ZelDocHistory.h"

#include "ZelBenchMain.h"

#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

TZelSectionItem *addSection(TZelBlank &blank, const QString &name, TZelSectionMode mode, int height)
{
    TZelSectionItem *section = blank.Sections().Add();
    section->SetName(name);
    section->SetMode(mode);
    section->SetHeight(height);
    section->SetFixedHeight(height);
    return section;
}

void fillBlank(TZelBlank &blank)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("BENCH"));
    addSection(blank, QStringLiteral("Head"), smDocHeader, 3000)->Fields().Add()->SetWidth(10000);
    addSection(blank, QStringLiteral("Foot"), smPageFooter, 2000)->Fields().Add()->SetWidth(10000);
    TZelSectionItem *op = addSection(blank, QStringLiteral("Op"), smPageBodyList, 650);
    TZelFieldItem *num = op->Fields().Add();
    num->SetName(QStringLiteral("Num"));
    num->SetWidth(1500);
    num->SetHeight(650);
    TZelFieldItem *text = op->Fields().Add();
    text->SetName(QStringLiteral("Text"));
    text->SetLeft(1500);
    text->SetWidth(10000);
    text->SetHeight(650);
    text->SetStyle(fsList);
}

TZelDoc &documentOf(int records)
{
    static TZelBlank blank;
    static std::map<int, std::unique_ptr<TZelDoc>> built;
    auto &doc = built[records];
    if (doc)
        return *doc;
    if (blank.Sections().Count() == 0)
        fillBlank(blank);
    doc = std::make_unique<TZelDoc>();
    doc->resize(900, 700);
    doc->AssignBlank(&blank);
    doc->ReadOnly = false;
    {
        TZelDocUpdateScope batch(*doc);
        TZelHistoryLock lock(doc->History());
        for (int i = 0; i < records; ++i) {
            doc->AddRecord(QStringLiteral("Op"));
            TZelVirtualRecord *record = doc->Records().last();
            doc->ReflowField(record->Fields[0], QString::number(i + 1));
            doc->ReflowField(record->Fields[1],
                             QStringLiteral("Операция %1: точить поверхность, снять фаски").arg(i)
                                 + (i % 1000 == 999 ? QStringLiteral(" Kontrolle") : QString()));
        }
        doc->ReflowField(doc->Records().last()->Fields[1], QStringLiteral("Straße am Ende"));
    }
    return *doc;
}

void report(benchmark::State &state, TZelDoc &doc)
{
    state.counters["pages"] = double(doc.PageCount());
}

void BM_FindTheLastRecord(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    const QString needle = QStringLiteral("STRASSE");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelFindField(doc, nullptr, QStringLiteral("straße am"), false, true));
    benchmark::DoNotOptimize(needle);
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
