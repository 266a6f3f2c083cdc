// Parsing and evaluating formulas of the general functions; the count doubles between runs
// so that the times show whether the work grows linearly.
#include "document/ZelFormula.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures parsing and evaluation separately over a fixed mix of formulas. parsed cycles through
// this table to build the requested number of trees, so a count of 5000 holds each of the ten
// formulas 500 times. FormulaParse times that building, while FormulaEvaluate does it once
// beforehand and times only Calculate.
const char *const Formulas[] = {
    R"(SUM("1";"2";"3"))",
    R"(SUB("10";"3";"2,5"))",
    R"(MUL("2";"3";"4"))",
    R"(DIV("7";"2"))",
    R"(IF(">";"10";"9";UPCASE("да");"нет"))",
    R"(SUBSTR("Привет, мир";"2";"5"))",
    R"(FORMATFLOAT("#,##0.00";SUM("1234,5";"0.25")))",
    R"(FORMATINT("%.5d";MUL("12";"3")))",
    R"(ISINTEGER(SUB("aabb";"ab")))",
    R"(UPCASE(SUM("ёлка";" ";"палка")))",
};
constexpr size_t FormulaKinds = sizeof Formulas / sizeof Formulas[0];

std::vector<std::unique_ptr<TZelFormulaItem>> parsed(int count)
{
    std::vector<std::unique_ptr<TZelFormulaItem>> trees;
    trees.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        trees.push_back(TZelCustomFormulaCalc::Parse(QString::fromUtf8(Formulas[size_t(i) % FormulaKinds])));
    return trees;
}

void FormulaEvaluate(benchmark::State &state)
{
    const auto trees = parsed(int(state.range(0)));
    TZelCustomFormulaCalc calc;
    for (auto _ : state)
        for (const auto &tree : trees)
            benchmark::DoNotOptimize(calc.Calculate(nullptr, tree.get()));
    // The fit is against the number of formulas, so a linear result means a constant cost per
    // formula.
    state.SetComplexityN(state.range(0));
}

void FormulaParse(benchmark::State &state)
{
    // The temporary vector dies within the iteration, so freeing the trees is measured along with
    // parsing.
    for (auto _ : state)
        benchmark::DoNotOptimize(parsed(int(state.range(0))));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(FormulaEvaluate)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(FormulaParse)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
