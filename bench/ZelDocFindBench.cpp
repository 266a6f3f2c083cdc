// The user's find as the find dialog runs it (TZelDoc::FindFirst over the body, case ignored,
// selecting what it finds) on lists of 4,000 and 40,000 records (about 200 and 2,000 pages),
// side by side in one run with QTextDocument::find from its start over a QTextDocument that
// holds the same field texts, a block each, with the same case rule. Needles: one only the last
// record holds, one no record holds, and "straße am", which only the last record holds with
// other letter case. "ratio" is the document's time over QTextDocument's: within 1.
#include "document/ZelDoc.h"
#include "document/ZelDocFind.h"

#include "ZelBenchMain.h"
#include "ZelDocBenchBlank.h"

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
        if (i == records - 1)
            return QStringLiteral("Straße am Ende: контроль ОТК, клеймо приёмки");
        return recordText(i);
    });
}

// The texts find looks at, in its order: the body's searchable fields, each group's whole text,
// joined by separator.
QString bodyTexts(const TZelDoc &doc, QChar separator)
{
    QStringList texts;
    for (const TZelVirtualPage *page : doc.Pages())
        for (const TZelVirtualRecord *record : page->Parts[1])
            for (const TZelVirtualField *field : record->Fields)
                if (ZelFieldSearchable(field))
                    texts << doc.FieldText(field);
    return texts.join(separator);
}

const char *const kNeedles[] = {"Контроль отк", "фрезеровать паз", "straße am"};

void BM_FindAsTheDialogDoes(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    TZelDoc &doc = documentOf(int(state.range(0)));
    const QString needle = QString::fromUtf8(kNeedles[state.range(1)]);
    // QTextDocument searches a block at a time, at a cost per block: the texts as lines of one
    // block are its fast case, a block per text its slow one.
    QTextDocument reference;
    reference.setPlainText(bodyTexts(doc, QChar::LineSeparator));
    QTextDocument blocks;
    blocks.setPlainText(bodyTexts(doc, QChar::ParagraphSeparator));
    const bool present = state.range(1) != 1;
    double findSeconds = 0;
    double referenceSeconds = 0;
    double blockSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        TZelVirtualField *found = doc.FindFirst(needle, false, true);
        const auto middle = Clock::now();
        const QTextCursor hit = reference.find(needle);
        referenceSeconds += std::chrono::duration<double>(Clock::now() - middle).count();
        findSeconds += std::chrono::duration<double>(middle - start).count();
        const auto end = Clock::now();
        const QTextCursor blockHit = blocks.find(needle);
        blockSeconds += std::chrono::duration<double>(Clock::now() - end).count();
        if ((found != nullptr) != present || hit.isNull() == present || blockHit.isNull() == present) {
            state.SkipWithError("the searches disagree");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["find_ms"] = 1000 * findSeconds / n;
    state.counters["qtextdocument_ms"] = 1000 * referenceSeconds / n;
    state.counters["block_per_text_ms"] = 1000 * blockSeconds / n;
    state.counters["ratio"] = findSeconds / referenceSeconds;
    state.counters["pages"] = double(doc.PageCount());
}
BENCHMARK(BM_FindAsTheDialogDoes)
    ->ArgNames({"records", "needle"})
    ->ArgsProduct({{4000, 40000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
