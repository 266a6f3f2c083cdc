#pragma once
// The field formula language: named functions over quoted texts, every value a text.
// The parser turns a formula into a tree; the evaluator computes it, with a lazy IF
// and the nine general functions. The document's evaluator adds its own names.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One node of a parse tree.
struct TZelFormulaItem
{
    // 1 for a quoted text, 0 for a function.
    int IsLiteral = 0;
    // The quoted text without its quotes, or the function name in upper case.
    QString Text;
    // The arguments of a function, in order.
    std::vector<std::unique_ptr<TZelFormulaItem>> Children;

    TZelFormulaItem() = default;
    TZelFormulaItem(int isLiteral, QString text) : IsLiteral(isLiteral), Text(std::move(text)) {}
    // Frees the children from the last to the first.
    ~TZelFormulaItem();
    TZelFormulaItem(const TZelFormulaItem &) = delete;
    TZelFormulaItem &operator=(const TZelFormulaItem &) = delete;
};

class TZelCustomFormulaCalc
{
public:
    virtual ~TZelCustomFormulaCalc() = default;

    // Far beyond any formula a person writes: a longer text, or one that makes more nodes, is
    // refused as a formula with an unknown name is.
    static constexpr qsizetype MaxTextBytes = 64 << 10;
    static constexpr int MaxItems = 10'000;

    // The root of the tree; null when the text holds no quoted text and no name.
    // Raises "Invalid formula: NAME" for a name the language does not know, and "Invalid
    // formula: " with the reason for a text beyond the bounds above or nested too deep.
    static std::unique_ptr<TZelFormulaItem> Parse(const QString &text);
    static void FreeFormula(std::unique_ptr<TZelFormulaItem> &node);

    // The value of the tree; the empty text for null. Context is handed to Call untouched.
    QString Calculate(void *context, const TZelFormulaItem *node);
    // The comparison of IF: integers, numbers or texts, by the kind of both values.
    static bool Compare(const QString &op, const QString &left, const QString &right);

    virtual QString FormatFloat(const QStringList &args);
    virtual QString FormatInt(const QStringList &args);
    virtual QString IsInteger(const QStringList &args);
    virtual QString Sum(const QStringList &args);
    virtual QString Sub(const QStringList &args);
    virtual QString SubStr(const QStringList &args);
    virtual QString Mul(const QStringList &args);
    virtual QString Div(const QStringList &args);
    virtual QString UpCase(const QStringList &args);
    // The value of a named function (name in upper case); the empty text for a name
    // this class does not evaluate.
    virtual QString Call(void *context, const QString &name, const QStringList &args);
};

// Conversions shared with the document's functions. All use "." as the decimal
// separator whatever the locale.

// A 32-bit integer from its decimal text; raises the conversion error otherwise.
int ZelFormulaStrToInt(const QString &text);
// The general text of a number: up to 15 significant digits, an exponent (without "+")
// for large and small magnitudes: 2.5, 0.333333333333333, 1E20, 1E-5.
QString ZelFormulaFloatToStr(double value);
// Picture formatting of a number ("0" digit or zero, "#" optional digit, "." decimal
// point, "," grouping, "E+"/"E-" exponent, ";" sections, quoted literals).
// False when the value cannot be shown.
bool ZelFormulaFormatFloat(const QString &pattern, double value, QString &result);
// printf-like formatting of one integer, done by our own code: literal text, "%%" and
// one directive "%[-][width][.precision](d|u|x|X)". Raises the conversion error for
// any other pattern.
QString ZelFormulaFormatInt(const QString &pattern, int value);
