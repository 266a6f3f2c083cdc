// Growth of the value-help list with its item count: a plug-in filling it through the request,
// one refresh for the batch, and the refresh after each typed character.
#include "document/ZelDocHelpForm.h"

#include "ZelBenchMain.h"

#include <QLineEdit>

namespace {

// Each row gets its own number in its text, so a filter text can tell rows apart.
void Fill(TZelHelpForm &form, int count)
{
    form.BeginUpdate();
    for (int i = 0; i < count; ++i)
        form.AddItem(QString(), QStringLiteral("Сталь %1 ГОСТ 1050-2013").arg(i));
    form.EndUpdate();
}

void BM_FillThroughRequest(benchmark::State &state)
{
    // Editor, form and request are built anew each pass, so every fill starts from a new form;
    // their construction is timed too.
    for (auto _ : state) {
        QLineEdit editor;
        auto *form = new TZelHelpForm(&editor);
        TZelInterfacePtr<IZelDocHelpData> data(new TZelDocHelpData(nullptr, form, 0, 1, 0, QStringLiteral("M")));
        TZelVariant value = ZelVariantText(QString());
        // One text serves every item, which keeps per-item string formatting out of the timing.
        TZelVariant text = ZelVariantText(QStringLiteral("Сталь 45 ГОСТ 1050-2013"));
        form->BeginUpdate();
        for (int i = 0; i < state.range(0); ++i)
            data->AddItem(&value, &text);
        form->EndUpdate();
        ZelVariantClear(text);
        benchmark::DoNotOptimize(form->VisibleCount());
    }
    state.SetComplexityN(state.range(0));
}
// Runs 100, 1000, 10000 and 100000 items; Complexity() fits a growth curve to the times.
BENCHMARK(BM_FillThroughRequest)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

void BM_RefreshAfterTyping(benchmark::State &state)
{
    QLineEdit editor;
    auto *form = new TZelHelpForm(&editor);
    QString typed;
    // Captured by reference, so assigning typed changes what the next Refresh() can read.
    form->OnGetFilterText = [&] { return typed; };
    Fill(*form, int(state.range(0)));
    for (auto _ : state) {
        // Occurs only in rows whose number starts with 9: of 100 rows, 9 and 90 to 99.
        typed = QStringLiteral("ль 9");
        form->Refresh();
        typed.clear();
        form->Refresh();
        benchmark::DoNotOptimize(form->VisibleCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RefreshAfterTyping)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
