// The start-up share of the reference caches: every cache loaded from a database with 500
// types (250 object, 250 document, each with rights), 2,000 attributes (a quarter with a
// value list of four), 1,000 units and 20,000 classifier codes in a tree four levels deep.
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaRefOKPDII.h"
#include "data/ZelOrvaTypes.h"

#include "ZelBenchMain.h"
#include "ZelOrvaCachesFill.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ZelBenchCaches;

void BM_LoadAllCaches(benchmark::State &state)
{
    LoadAllCaches(state, [](TZelOrva &root) {
        return root.GetTypes()->Count() == 500 && root.GetRefOKPDII()->Count() == 20000;
    });
}
BENCHMARK(BM_LoadAllCaches)->Unit(benchmark::kMillisecond)->Iterations(5);

// Finding every classifier code once by id, and every type's rights.
void BM_Lookups(benchmark::State &state)
{
    TZelOrva root;
    root.LoadAll();
    const TZelOrvaRefOKPDII &codes = *root.GetRefOKPDII();
    const TZelOrvaTypes &types = *root.GetTypes();
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < 20000; ++i)
            found += codes.IndexOfOkpdId(QStringLiteral("k%1").arg(i)) >= 0;
        for (int i = 0; i < 250; ++i)
            found += types.CanView(QStringLiteral("OT%1").arg(i), TZelItemKind::Object) + types.CanPrint(QStringLiteral("DT%1").arg(i), TZelItemKind::Document);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Lookups)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunCachesBenchmarks(argc, argv, "caches", 250, 2000, 0);
}
