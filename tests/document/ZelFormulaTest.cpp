/*
 * Pins down how formula text is parsed into a tree, how that tree is evaluated to text, and how
 * floats and integers are formatted on the way. Value tables feed parameterized tests that take
 * one row each: a formula goes through Parse and Calculate, or a pattern and value go straight to
 * a formatting function, and the resulting text is compared exactly. Separate tests cover what a
 * table of values cannot show: thrown errors, which branch ran, the process locale, the shape of
 * the tree and the size limits. The tests share no mutable state, so they can run in any order.
 */
#include "document/ZelFormula.h"
#include "foundation/ZelException.h"
#include "support/ZelLocaleScope.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cstring>

namespace {

// Parses and calculates in one step with a null context, so it suits formulas that need no
// document data. The local tree pointer keeps the nodes alive until Calculate returns. When Parse
// yields no tree, as for 12345, Calculate gets a null pointer and is expected to return an empty
// text.
QString evaluate(const QString &formula)
{
    TZelCustomFormulaCalc calc;
    auto tree = TZelCustomFormulaCalc::Parse(formula);
    return calc.Calculate(nullptr, tree.get());
}

struct FormulaCase
{
    const char *formula;
    const char *value;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FormulaCase. Without it a failing row would be shown as raw bytes instead of its formula.
void PrintTo(const FormulaCase &c, std::ostream *os)
{
    *os << c.formula;
}

// The empty fixture ties the row type to TEST_P; the instantiation must use this same class name
// for the rows to run.
class FormulaValues : public ::testing::TestWithParam<FormulaCase>
{
};

// Counts the calls that reach the evaluator, to prove which branches ran.
class CountingCalc : public TZelCustomFormulaCalc
{
public:
    QString Call(void *context, const QString &name, const QStringList &args) override
    {
        // Recorded before the base call, so a function that throws is still listed. The arguments
        // arrive as finished texts, so a nested call is listed ahead of the call that uses it.
        calls << name;
        return TZelCustomFormulaCalc::Call(context, name, args);
    }
    QStringList calls;
};

} // namespace

TEST_P(FormulaValues, EvaluateTo)
{
    EXPECT_EQ(evaluate(QString::fromUtf8(GetParam().formula)), QString::fromUtf8(GetParam().value));
}

// Several rows matter as pairs. Texts of two or more letters are joined, but single letters count
// as 0: SUM of "ab" and "cd" is abcd, SUM of "a" and "b" is 0, and IF finds "a" equal to "b". SUB
// searches again after each removal: aabb loses its inner ab, leaving ab, which goes too. The IF
// rows holding SUM("12345678901") put a failing call in the branch not taken, so they pass only if
// that branch is never evaluated. DIV by zero gives an empty text, not an error.
INSTANTIATE_TEST_SUITE_P(
    GeneralFunctions, FormulaValues,
    ::testing::Values(
        FormulaCase{R"(SUM("1";"2";"3"))", "6"}, FormulaCase{R"(SUM("1";"2.5"))", "3.5"},
        FormulaCase{R"(SUM("1,5";"1"))", "2.5"}, FormulaCase{R"(SUM("ab";"cd"))", "abcd"},
        FormulaCase{R"(SUM("";"1"))", "1"}, FormulaCase{R"(SUM("a";"b"))", "0"},
        FormulaCase{R"(SUM("2147483647";"2147483647"))", "4294967294"}, FormulaCase{R"(SUM)", "0"},
        FormulaCase{R"(SUM("0.1";"0.2"))", "0.3"},
        FormulaCase{R"(SUB("10";"3";"2"))", "5"}, FormulaCase{R"(SUB("aabb";"ab"))", ""},
        FormulaCase{R"(SUB("x-y-z";"-"))", "xyz"}, FormulaCase{R"(SUB("abc";"";"b"))", "ac"},
        FormulaCase{R"(SUB("5,5";"0.5"))", "5"},
        FormulaCase{R"(MUL("2";"3"))", "6"}, FormulaCase{R"(MUL("ab";"2"))", ""},
        FormulaCase{R"(MUL("1.5";"2"))", "3"},
        FormulaCase{R"(MUL("2147483647";"2147483647";"2147483647"))", "9.90352030044798E27"},
        FormulaCase{R"(DIV("7";"2"))", "3.5"}, FormulaCase{R"(DIV("6";"3"))", "2"},
        FormulaCase{R"(DIV("1";"3"))", "0.333333333333333"}, FormulaCase{R"(DIV("1";"0"))", ""},
        FormulaCase{R"(DIV("0";"0"))", ""}, FormulaCase{R"(DIV("x";"2"))", "0"}, FormulaCase{R"(DIV("x";"y"))", ""},
        FormulaCase{R"(DIV("1e";"0"))", ""}, FormulaCase{R"(DIV("ab";"2"))", ""},
        FormulaCase{R"(MUL("100000.0";"100000000000000000"))", "1E22"},
        FormulaCase{R"(DIV("1";"100000"))", "1E-5"}, FormulaCase{R"(DIV("1";"10000"))", "0.0001"},
        FormulaCase{R"(IF(">";"10";"9";"yes";"no"))", "yes"},
        FormulaCase{R"(IF(">";"10";"9ab";"yes";"no"))", "no"},
        FormulaCase{R"(IF("=";"1.0";"1";"t";"f"))", "t"}, FormulaCase{R"(IF("!";"1";"1";"t";"f"))", "f"},
        FormulaCase{R"(IF("<>";"ab";"cd";"t";"f"))", "t"}, FormulaCase{R"(IF("<>";"a";"b";"t";"f"))", "f"}, FormulaCase{R"(IF("<=";"2";"2";"t";"f"))", "t"},
        FormulaCase{R"(IF(">=";"1,5";"2";"t";"f"))", "f"}, FormulaCase{R"(IF("<";"ab";"abc";"t";"f"))", "t"},
        FormulaCase{R"(IF("=";"1";"1";"t";SUM("12345678901")))", "t"},
        FormulaCase{R"(IF("=";"1";"2";SUM("12345678901");"f"))", "f"},
        FormulaCase{R"(ISINTEGER("-12"))", "True"}, FormulaCase{R"(ISINTEGER("1.5"))", "False"},
        FormulaCase{R"(ISINTEGER)", "False"},
        FormulaCase{R"(UPCASE("ёлка"))", "ЁЛКА"}, FormulaCase{R"(UPCASE)", ""},
        FormulaCase{R"(SUBSTR("Привет";"2";"3"))", "рив"}, FormulaCase{R"(SUBSTR("Привет";"4";"10"))", "вет"},
        FormulaCase{R"(SUBSTR("Привет";"2";"-1"))", "ривет"}, FormulaCase{R"(SUBSTR("Привет";"0";"2"))", ""},
        FormulaCase{R"(SUBSTR("Привет";"x";"2"))", ""}, FormulaCase{R"(SUBSTR("Привет";"7";"1"))", ""},
        FormulaCase{R"(SUBSTR("Привет";"99999999999";"1"))", ""}, FormulaCase{R"(SUBSTR("";"1";"1"))", ""},
        FormulaCase{R"(FORMATFLOAT("0.00";"3,14159"))", "3.14"}, FormulaCase{R"(FORMATFLOAT("0.00";"x"))", ""},
        FormulaCase{R"(FORMATFLOAT("0.00";""))", ""}, FormulaCase{R"(FORMATFLOAT("0.00"))", ""},
        FormulaCase{R"(FORMATINT("%.3d";"7"))", "007"}, FormulaCase{R"(FORMATINT("%.3d"))", ""},
        FormulaCase{R"(FORMATINT("%d";"7";"8"))", ""}, FormulaCase{R"(FORMATINT("%d";" 5"))", "5"},
        FormulaCase{R"(FORMATINT("%x";"255"))", "FF"}, FormulaCase{R"(ID)", ""},
        FormulaCase{R"(VALUE("Qty"))", ""}));

// Both operands are the lowest 32-bit value, so this covers the negative side; the value table has
// the positive one.
TEST(ZelFormula, SumGivesTheIntegerTextOfALargeSum)
{
    // Sums stay exact beyond 32 bits instead of wrapping around.
    EXPECT_EQ(evaluate(R"(SUM("-2147483648";"-2147483648"))"), "-4294967296");
}

// A format pattern, the value given to it and the text it must give.
template <class TValue>
struct FormatCase
{
    const char *pattern;
    TValue value;
    const char *text;
};

using PictureCase = FormatCase<double>;

class PictureFormats : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(PictureFormats, FormatAsThePictureSays)
{
    QString result;
    // A false return ends the test here, because the text in result would then mean nothing.
    ASSERT_TRUE(ZelFormulaFormatFloat(QString::fromUtf8(GetParam().pattern), GetParam().value, result));
    EXPECT_EQ(result, QString::fromUtf8(GetParam().text)) << GetParam().pattern;
}

// 2.675 and 1.005 are stored slightly below their written values, so 2.68 and -1.01 come out only
// if rounding works on the decimal digits rather than the exact binary value. A second section
// serves negative numbers and a third serves zero. -0.4 rounds to zero and must lose its sign.
// With 1e20 the picture is dropped for the general form.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PictureFormats,
    ::testing::Values(PictureCase{"0.00", 3.14159, "3.14"}, PictureCase{"0.00", 2.675, "2.68"},
                      PictureCase{"0.00", -1.005, "-1.01"}, PictureCase{"#.##", 0.5, ".5"},
                      PictureCase{"0.##", 1, "1"}, PictureCase{"0.0#", 1.25, "1.25"},
                      PictureCase{"000", 7, "007"}, PictureCase{"#", 0, ""},
                      PictureCase{"#,##0.00", 1234567.891, "1,234,567.89"}, PictureCase{"#,##0", 999, "999"},
                      PictureCase{"0.00E+00", 1234, "1.23E+03"}, PictureCase{"0.0E-0", 0.00012, "1.2E-4"},
                      PictureCase{"0.00E+00", 0, "0.00E+00"}, PictureCase{"0.0;(0.0)", -2.5, "(2.5)"},
                      PictureCase{"0.0;(0.0);zero", 0, "zero"}, PictureCase{"0", -0.4, "0"},
                      PictureCase{"0 'руб.'", 12, "12 руб."}, PictureCase{"\"#\"0", 5, "#5"},
                      PictureCase{"00-00", 1234, "12-34"}, PictureCase{"0", 123456, "123456"},
                      PictureCase{".00", 12.5, "12.50"}, PictureCase{"", 2.5, "2.5"},
                      PictureCase{"0.00", 1e20, "1E20"}, PictureCase{"0", 9.5, "10"}));

using IntFormatCase = FormatCase<int>;

class IntFormats : public ::testing::TestWithParam<IntFormatCase>
{
};

TEST_P(IntFormats, FormatOneInteger)
{
    EXPECT_EQ(ZelFormulaFormatInt(QString::fromUtf8(GetParam().pattern), GetParam().value),
              QString::fromUtf8(GetParam().text));
}

// Precision counts digits without the sign, so -7 under %.3d is -007. In %6.4d the precision first
// makes 0012, then the width pads it to six characters. %u reads -1 as 2^32 - 1, and %x gives
// capitals just as %X does.
INSTANTIATE_TEST_SUITE_P(
    Patterns, IntFormats,
    ::testing::Values(IntFormatCase{"%d", 42, "42"}, IntFormatCase{"%5d", 42, "   42"},
                      IntFormatCase{"%-5d|", 42, "42   |"}, IntFormatCase{"%.3d", -7, "-007"},
                      IntFormatCase{"№ %d из 10", 3, "№ 3 из 10"}, IntFormatCase{"%d%%", 50, "50%"},
                      IntFormatCase{"%x", 255, "FF"}, IntFormatCase{"%X", 255, "FF"},
                      IntFormatCase{"%u", -1, "4294967295"}, IntFormatCase{"no directive", 5, "no directive"},
                      IntFormatCase{"%6.4d", 12, "  0012"}));

TEST(ZelFormula, FormatIntRefusesEveryOtherPattern)
{
    // %5 and a lone % end before a conversion letter, and %d %d wants two values where one is
    // given. %9999d is well formed but must still be refused, so the width has an upper bound.
    for (const char *pattern : {"%s", "%d %d", "%n", "%p", "%5", "%", "%*d", "%0:d", "%9999d", "%f", "%ld"})
        EXPECT_THROW(ZelFormulaFormatInt(QString::fromLatin1(pattern), 1), TZelException) << pattern;
}

TEST(ZelFormula, ConversionAndIndexErrorsReachTheCaller)
{
    // Some entries differ only slightly from rows that succeed in the value table: SUM without
    // arguments gives 0 while SUB and MUL throw, and " 5" is read as an integer while "5 " is not.
    // 12345678901 does not fit in 32 bits. The last entry compares 1 with 2, so it needs the
    // second branch, which is absent.
    const char *failing[] = {
        R"(SUM("12345678901";"1"))",     R"(SUB)", R"(MUL)", R"(FORMATINT("%d";"x"))", R"(FORMATINT("%d";"5 "))", R"(FORMATINT("%d";" "))",
        R"(FORMATINT("%d";"+-5"))",
        R"(FORMATINT("%s";"1"))",        R"(IF("=";"12345678901";"1";"t";"f"))",
        R"(IF("=";"1"))",                R"(IF("=";"1";"2";"t"))",
    };
    for (const char *formula : failing)
        EXPECT_THROW(evaluate(QString::fromUtf8(formula)), TZelException) << formula;
}

TEST(ZelFormula, IfEvaluatesOnlyTheChosenBranch)
{
    CountingCalc calc;
    auto tree = TZelCustomFormulaCalc::Parse(R"(IF("<";"1";"2";UPCASE("a");SUM("1")))");
    EXPECT_EQ(calc.Calculate(nullptr, tree.get()), "A");
    // 1 < 2 holds, so SUM must not appear. IF is missing from the list as well, which shows that
    // it is settled without passing through Call.
    EXPECT_EQ(calc.calls, QStringList{"UPCASE"});
}

TEST(ZelFormula, NumbersIgnoreTheProcessLocale)
{
    // Must be constructed before the first evaluation and stay in scope to the end of the test,
    // since the expectations below mean something only under the German locale.
    TZelGermanLocaleScope german;
    ZEL_SKIP_WITHOUT_GERMAN_LOCALE(german);
    EXPECT_EQ(evaluate(R"(SUM("1.5";"1"))"), "2.5");
    // The comma in the value is read as a decimal separator, while the output uses a comma for
    // thousands and a point for decimals, whatever the locale says.
    EXPECT_EQ(evaluate(R"(FORMATFLOAT("#,##0.00";"1234,5"))"), "1,234.50");
}

TEST(ZelFormulaParser, ReadsNamesTextsAndArguments)
{
    auto tree = TZelCustomFormulaCalc::Parse(R"(sum("a";Sub("b";"c");PAGENUM))");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->IsLiteral, 0);
    EXPECT_EQ(tree->Text, "SUM");
    ASSERT_EQ(tree->Children.size(), 3u);
    EXPECT_EQ(tree->Children[0]->IsLiteral, 1);
    EXPECT_EQ(tree->Children[0]->Text, "a");
    EXPECT_EQ(tree->Children[1]->Text, "SUB");
    EXPECT_EQ(tree->Children[1]->Children.size(), 2u);
    EXPECT_EQ(tree->Children[2]->Text, "PAGENUM");
    EXPECT_TRUE(tree->Children[2]->Children.empty());
    // Empties the caller's pointer as well as releasing the tree, so every look at the nodes has
    // to come before it.
    TZelCustomFormulaCalc::FreeFormula(tree);
    EXPECT_FALSE(tree);
}

TEST(ZelFormulaParser, UnknownNameIsRefusedWithItsUpperCasedName)
{
    try {
        // The outer SUM is a known name, so this also shows that names are checked inside
        // arguments.
        TZelCustomFormulaCalc::Parse(R"(SUM("1";foo("2")))");
        FAIL() << "no exception";
    } catch (const TZelException &e) {
        EXPECT_EQ(e.Message(), "Invalid formula: FOO");
    }
}

TEST(ZelFormulaParser, NestingBeyondTheLimitIsRefusedAtParseTime)
{
    // Leaves out the closing brackets, which the parser tolerates, so the text grows by only four
    // characters per level.
    auto nested = [](int depth) {
        QString formula;
        for (int i = 0; i < depth; ++i)
            formula += QStringLiteral("SUM(");
        return formula + QStringLiteral("\"1\"");
    };
    // Deep but allowed nesting parses and evaluates.
    EXPECT_EQ(evaluate(nested(1000)), "1");
    // 1001 is the first depth over the limit. 16000 levels take 64003 bytes, still within the
    // length limit, but make more than 10000 parts; the message must name SUM all the same, so
    // depth is refused before the part count.
    for (int depth : {1001, 16000}) {
        try {
            TZelCustomFormulaCalc::Parse(nested(depth));
            FAIL() << "no exception at depth " << depth;
        } catch (const TZelException &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid formula: SUM"))) << e.Message().toStdString();
        }
    }
}

// A formula longer than a formula may be, or one that makes more nodes than one may make, is
// refused before its tree is built; one at both bounds parses.
TEST(ZelFormulaParser, FormulasBeyondTheBoundsAreRefused)
{
    const int max = TZelCustomFormulaCalc::MaxItems;
    // Makes exactly count nodes: SUM itself and count - 1 empty texts. The semicolon left before
    // the bracket adds no argument. At three bytes per text, even max + 1 nodes stay far below the
    // length limit, so only the part limit can trigger.
    auto literals = [](int count) { return QStringLiteral("SUM(") + QStringLiteral("\"\";").repeated(count - 1) + u')'; };
    struct Case
    {
        const char *What;
        QString Formula;
        const char *Message;
    };
    // The quotes count towards the length: 65535 letters and two quotes make 65537 bytes. The wide
    // text has only 32770 characters, but each letter takes two bytes in UTF-8, giving 65538, so
    // the limit is on bytes and not on characters. In the last case SUM and 10000 names make 10001
    // parts.
    const Case cases[] = {
        {"one text too long", u'"' + QString(TZelCustomFormulaCalc::MaxTextBytes - 1, u'x') + u'"',
         "Invalid formula: longer than 65536 bytes"},
        {"a text of wide characters", u'"' + QString(TZelCustomFormulaCalc::MaxTextBytes / 2, QChar(0x0436)) + u'"',
         "Invalid formula: longer than 65536 bytes"},
        {"too many texts", literals(max + 1), "Invalid formula: more than 10000 parts"},
        {"too many names", QStringLiteral("SUM(") + QStringLiteral("ID;").repeated(max), "Invalid formula: more than 10000 parts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        try {
            TZelCustomFormulaCalc::Parse(c.Formula);
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const TZelException &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        }
    }
    // 65534 letters and two quotes come to exactly 65536 bytes, the longest formula accepted.
    const QString longest = u'"' + QString(TZelCustomFormulaCalc::MaxTextBytes - 2, u'x') + u'"';
    EXPECT_EQ(evaluate(longest).size(), TZelCustomFormulaCalc::MaxTextBytes - 2);
    auto tree = TZelCustomFormulaCalc::Parse(literals(max));
    ASSERT_TRUE(tree);
    // One of the max nodes is SUM itself, hence one child fewer.
    EXPECT_EQ(int(tree->Children.size()), max - 1);
}

TEST(ZelFormulaParser, Quirks)
{
    // Digits alone are no expression; texts are taken with doubled quotes as one.
    EXPECT_FALSE(TZelCustomFormulaCalc::Parse("12345"));
    EXPECT_FALSE(TZelCustomFormulaCalc::Parse(""));
    EXPECT_EQ(evaluate("12345"), "");
    EXPECT_EQ(evaluate(R"("say ""hi""")"), "say \"hi\"");
    // Text after the first expression is ignored; a missing ")" is no error.
    EXPECT_EQ(evaluate(R"(SUM("1";"2") and more "x")"), "3");
    EXPECT_EQ(evaluate(R"(SUM("1";"2")"), "3");
    // Digits and blanks in an argument position give no argument.
    EXPECT_EQ(evaluate(R"(SUM("1"; 5 ;"2"))"), "3");
    // A ")" after a blank is skipped, so what follows still belongs to SUM.
    EXPECT_EQ(evaluate(R"(SUM(SUB("5";"1" );"2"))"), "2");
    // A name followed by nothing up to the end ends the parse there.
    auto tree = TZelCustomFormulaCalc::Parse(R"(SUM("1";PAGESCNT "2")");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Children.size(), 2u);
    // An unterminated text gives no node.
    EXPECT_FALSE(TZelCustomFormulaCalc::Parse(R"("open)"));
    // ";" right after a name ends that call without arguments.
    tree = TZelCustomFormulaCalc::Parse(R"(SUM(PAGENUM;"2"))");
    ASSERT_EQ(tree->Children.size(), 2u);
    EXPECT_EQ(tree->Children[1]->Text, "2");
}

TEST(ZelFormulaParser, DeepNestingEvaluates)
{
    // Each level adds 1 to the level inside it, and the innermost text is 0, so 500 levels give
    // 500. A level lost or evaluated twice would change the sum.
    QString formula;
    for (int i = 0; i < 500; ++i)
        formula += R"(SUM("1";)";
    formula += R"("0")";
    for (int i = 0; i < 500; ++i)
        formula += ")";
    EXPECT_EQ(evaluate(formula), "500");
}

TEST(ZelFormula, FloatToText)
{
    EXPECT_EQ(ZelFormulaFloatToStr(2.5), "2.5");
    // Fifteen significant digits are kept.
    EXPECT_EQ(ZelFormulaFloatToStr(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(ZelFormulaFloatToStr(1e20), "1E20");
    EXPECT_EQ(ZelFormulaFloatToStr(-1.5e-7), "-1.5E-7");
    EXPECT_EQ(ZelFormulaFloatToStr(123456789012345.0), "123456789012345");
    // Needs a sixteenth digit before the point, so it switches to exponent form, whereas the
    // fifteen-digit number above stays plain.
    EXPECT_EQ(ZelFormulaFloatToStr(1e15), "1E15");
    // Negative zero must not show its sign.
    EXPECT_EQ(ZelFormulaFloatToStr(-0.0), "0");
    EXPECT_EQ(ZelFormulaFloatToStr(100), "100");
}
