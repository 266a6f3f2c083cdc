// The reference caches at the size of a large enterprise: 5,000 types (2,500 object and 2,500
// document, each with rights), 50,000 attributes (a quarter with a value list of four), 20,000
// attribute rights, 1,000 units and 20,000 classifier codes; the whole load and the lookups,
// whose cost must not grow with the cache.
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaAttrs.h"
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
        return root.GetTypes()->Count() == 5000 && root.GetAttrs()->Count() == 50000
               && root.GetRefOKPDII()->Count() == 20000;
    });
}
BENCHMARK(BM_LoadAllCaches)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each lookup once per held key: attributes, attribute rights, types and classifier codes.
void BM_Lookups(benchmark::State &state)
{
    TZelOrva root;
    root.LoadAll();
    const TZelOrvaAttrs &attrs = *root.GetAttrs();
    const TZelOrvaAttrsRights &rights = *root.GetAttrsRights();
    const TZelOrvaTypes &types = *root.GetTypes();
    const TZelOrvaRefOKPDII &codes = *root.GetRefOKPDII();
    QStringList attrIds, typeIds;
    for (int i = 0; i < 50000; ++i)
        attrIds << QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
    for (int i = 0; i < 2500; ++i)
        typeIds << QStringLiteral("OT%1").arg(i);
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < 50000; ++i) {
            found += attrs.FindAttr(attrIds[i]) != nullptr;
            found += rights.HasRight(TZelItemKind::Object, typeIds[i % 2500], attrIds[i]);
        }
        for (int i = 0; i < 2500; ++i)
            found += types.CanView(typeIds[i], TZelItemKind::Object);
        for (int i = 0; i < 20000; ++i)
            found += codes.IndexOfOkpdId(QStringLiteral("k%1").arg(i)) >= 0;
        if (found != 50000 + 20000 + 2500 + 20000)
            state.SkipWithError("a lookup missed");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * (50000 * 2 + 2500 + 20000));
}
BENCHMARK(BM_Lookups)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunCachesBenchmarks(argc, argv, "caches-large", 2500, 50000, 20000);
}
