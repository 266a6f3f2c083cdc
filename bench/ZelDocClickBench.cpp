// A click into a long header field ("Материал" of a route card, one line of Cyrillic words) as
// the user makes it: button down and up on the field, which finds the caret under the point and
// opens the editor there. Fields of 2,000 and 32,767 characters and of 1 MiB of UTF-8 (the most a
// field holds), left-aligned (the caret lands near the text's start) and right-aligned (near its
// end). Beside it, in the same run: the caret lookup alone, and the platform laying out the same
// text once in the same font (QTextLayout), the least a view that shows the text pays. The goal
// is a click under 20 ms at 32,767 characters.
#include "document/ZelDoc.h"
#include "document/ZelDocHitTest.h"
#include "document/ZelXml.h"

#include "ZelBenchMain.h"
#include "ZelDocBenchBlank.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using namespace ZelDocBench;

constexpr int kMiB = -1; // a length argument: the most a field holds, in UTF-8 bytes

QString fieldText(int length)
{
    const QString word = QStringLiteral("Сталь 45 ГОСТ 1050-88, круг 40-В ГОСТ 2590-2006; ");
    QString text;
    if (length == kMiB) {
        const qint64 wordBytes = word.toUtf8().size();
        while (qint64(text.size() / word.size() + 1) * wordBytes <= ZelMaxXmlTextBytes)
            text += word;
        return text;
    }
    while (text.size() < length)
        text += word;
    text.truncate(length);
    return text;
}

struct TClickDoc
{
    TZelBlank Blank;
    std::unique_ptr<TZelDoc> Doc;
    TZelVirtualField *Field = nullptr;
};

// One control per length and alignment, the field's text in place.
TClickDoc &documentOf(int length, bool right)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<TClickDoc>> documents;
    if (documents.empty())
        ZelBenchReleases().push_back([] { documents.clear(); });
    auto &made = documents[{length, right}];
    if (made)
        return *made;
    made = std::make_unique<TClickDoc>();
    {
        TZelUpdateScope batch(made->Blank);
        made->Blank.SetID(QStringLiteral("ROUTE"));
        TZelSectionItem *head = addSection(made->Blank, QStringLiteral("Head"), smDocHeader, 3000);
        TZelFieldItem *material = head->Fields().Add();
        material->SetName(QStringLiteral("Material"));
        material->SetWidth(15000);
        material->SetHeight(1000);
        addSection(made->Blank, QStringLiteral("Op"), smPageBodyList, 650)->Fields().Add()->SetWidth(10000);
    }
    made->Doc = std::make_unique<TZelDoc>();
    TZelDoc &doc = *made->Doc;
    doc.resize(900, 700);
    doc.AssignBlank(&made->Blank);
    doc.ReadOnly = false;
    made->Field = doc.Pages().at(0)->Parts[0].at(0)->Fields.at(0);
    {
        TZelDocUpdateScope batch(doc);
        TZelHistoryLock lock(doc.History());
        doc.ReflowField(made->Field, fieldText(length));
        if (right)
            doc.SetFieldAlign(made->Field, TZelAlignment::Right);
    }
    doc.show();
    QCoreApplication::processEvents();
    return *made;
}

// Across the middle of the field's content box, on its line of text.
QPoint clickPoint(TClickDoc &made)
{
    TZelDoc &doc = *made.Doc;
    TZelVirtualField *field = made.Field;
    const TZelRect box = doc.InsetPadding(field, doc.InsetMargin(field, doc.FieldRect(field, doc.RecordRect(field->Record))));
    const TZelPlacedLine line = ZelPlaceLines(doc, field, {doc.FieldText(field)}, box).first();
    return {(box.Left + box.Right) / 2, line.Y + line.Height / 2};
}

// Each click some characters further, so that none finds what the last ones measured.
QPoint nth(const QPoint &at, int click)
{
    return at + QPoint((click * 37) % 241 - 120, 0);
}

void send(TZelDoc &doc, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    const QPointF local(at);
    QMouseEvent event(type, local, doc.viewport()->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(doc.viewport(), &event);
}

void report(benchmark::State &state, const TClickDoc &made)
{
    const QString text = made.Doc->FieldText(made.Field);
    state.counters["chars"] = double(text.size());
    state.counters["bytes"] = double(text.toUtf8().size());
}

void BM_ClickIntoLongField(benchmark::State &state)
{
    TClickDoc &made = documentOf(int(state.range(0)), state.range(1) != 0);
    TZelDoc &doc = *made.Doc;
    const QPoint middle = clickPoint(made);
    int click = 0;
    for (auto _ : state) {
        const QPoint at = nth(middle, click++);
        send(doc, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(doc, QEvent::MouseButtonRelease, at, Qt::NoButton);
        state.PauseTiming();
        if (doc.ActiveField != made.Field || doc.Editor()->Caret() == 0)
            state.SkipWithError("the click opened no editor at a caret in the field");
        doc.EditField(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    report(state, made);
}

void BM_CaretLookup(benchmark::State &state)
{
    TClickDoc &made = documentOf(int(state.range(0)), state.range(1) != 0);
    const QPoint middle = clickPoint(made);
    int click = 0;
    for (auto _ : state) {
        const QPoint at = nth(middle, click++);
        const TZelFieldHit hit = ZelEditableFieldAt(*made.Doc, at.x(), at.y());
        if (hit.Field != made.Field || hit.CaretColumn == 0)
            state.SkipWithError("the point finds no caret in the field");
        benchmark::DoNotOptimize(hit.CaretColumn);
    }
    report(state, made);
}

// The platform shaping and breaking the same text once, in the font the field measures with.
void BM_LayoutOfTheSameText(benchmark::State &state)
{
    TClickDoc &made = documentOf(int(state.range(0)), state.range(1) != 0);
    const QString text = made.Doc->FieldText(made.Field);
    const QFont font = made.Doc->MeasureFont(made.Field);
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e9);
        layout.endLayout();
        benchmark::DoNotOptimize(line.naturalTextWidth());
    }
    report(state, made);
}

void lengths(benchmark::internal::Benchmark *b)
{
    for (int right : {0, 1})
        for (int length : {2000, 32767, kMiB})
            b->Args({length, right});
    b->ArgNames({"chars", "right"})->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(BM_ClickIntoLongField)->Apply(lengths);
BENCHMARK(BM_CaretLookup)->Apply(lengths);
BENCHMARK(BM_LayoutOfTheSameText)->Apply(lengths);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
