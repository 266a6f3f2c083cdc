/*
 * Turns a formula text into a tree of literals and function calls, computes the tree's value as
 * text, and holds the number parsing and picture formatting used on the way. Parse builds the
 * nodes, Calculate walks them depth first, and Call picks the member function that gets the
 * finished arguments. Values pass between functions as texts, so the arithmetic functions and
 * Compare work out through argsKind whether they hold integers, numbers or plain text. Unknown
 * function names, exceeded limits and malformed integers raise TZelException, while many unusable
 * arguments simply give the empty text.
 */
#include "document/ZelFormula.h"

#include "foundation/ZelException.h"
#include "foundation/ZelNumUtils.h"
#include "foundation/ZelTextUtils.h"

#include <QByteArray>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

// A name outside this table makes the parse fail. Entries must be upper-case Latin letters,
// because ParseNode reads letters only and upper-cases them before the lookup. An entry here only
// makes a name parse: its result still comes from Calculate, for IF with arguments, or from Call.
constexpr std::array<const char *, 29> FunctionNames = {
    "ABSINDEX", "ABSINDEXFROM", "ABSINDEXPREV", "CALCCOLUMN", "SUM",         "SUB",       "MUL",
    "DIV",      "IF",           "ISINTEGER",    "ISMAINREC",  "UPCASE",      "FORMATFLOAT", "FORMATINT",
    "PAGENUM",  "PAGESCNT",     "FIRSTPAGEVALUE", "NUMREC",   "NUMRECNAME",  "NUMRECFROM", "NUMSTR",
    "ID",       "VERSION",      "FILENAME",     "NAME",       "VALUE",       "VALUEFROM", "VALUEPREV",
    "SUBSTR"};

bool isKnownName(const QByteArray &name)
{
    for (const char *known : FunctionNames)
        if (name == known)
            return true;
    return false;
}

// Deep enough for any formula a person writes; the parser and the evaluator recurse once a level,
// so a limit keeps hostile blanks from exhausting the stack.
constexpr int MaxNesting = 1000;

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads one expression of the formula bytes from pos; pos moves as the grammar says.
// The parse works on bytes: quotes and Latin letters are never part of a multi-byte
// UTF-8 character, so texts come back intact.
class TFormulaParser
{
public:
    explicit TFormulaParser(const QByteArray &text) : m_text(text), m_end(text.size()) {}

    // Returns the next literal or call at or after pos and moves pos behind it. Null means no
    // complete item was left, and pos is then at the end of the text.
    std::unique_ptr<TZelFormulaItem> ParseNode(qsizetype &pos)
    {
        qsizetype p = pos;
        // Everything but a quote or a letter is skipped, digits included, so a number counts only
        // inside quotes: SUM("1";"2") has two arguments.
        while (p < m_end && m_text[p] != '"' && !isLetter(m_text[p]))
            ++p;
        if (p >= m_end) {
            pos = m_end;
            return nullptr;
        }
        if (m_text[p] == '"')
            return ParseLiteral(p + 1, pos);

        const qsizetype nameStart = p;
        while (p < m_end && isLetter(m_text[p]))
            ++p;
        const QByteArray name = m_text.mid(nameStart, p - nameStart).toUpper();
        if (!isKnownName(name))
            throw TZelException(QStringLiteral("Invalid formula: ") + QString::fromLatin1(name));
        countItem();
        auto node = std::make_unique<TZelFormulaItem>(0, QString::fromLatin1(name));

        while (p < m_end && m_text[p] != '(' && m_text[p] != ';' && m_text[p] != ')')
            ++p;
        // A bare name takes no arguments. The ";" after it is consumed, but a ")" stays in place,
        // because the enclosing ParseArguments needs to see it to close its own list.
        if (p >= m_end)
            pos = m_end;
        else if (m_text[p] == ';')
            pos = p + 1;
        else if (m_text[p] == ')')
            pos = p;
        else {
            // Checked before the recursion, so the stack never goes deeper than the limit. A throw
            // skips the decrement below, which does no harm because the parser in Parse is a local
            // that goes away with the exception.
            if (m_depth >= MaxNesting)
                throw TZelException(QStringLiteral("Invalid formula: ") + QString::fromLatin1(name)
                                    + QStringLiteral(" nested deeper than %1 levels").arg(MaxNesting));
            ++m_depth;
            ParseArguments(*node, p + 1, pos);
            --m_depth;
        }
        return node;
    }

private:
    // Expects p just behind the opening quote and leaves pos just behind the closing one; a ";"
    // there is left for ParseArguments. Text that ends before the closing quote gives no item.
    std::unique_ptr<TZelFormulaItem> ParseLiteral(qsizetype p, qsizetype &pos)
    {
        QByteArray value;
        while (p < m_end) {
            if (m_text[p] == '"') {
                // Two quotes in a row stand for one quote inside the literal: "a""b" is the text
                // a"b.
                if (p + 1 < m_end && m_text[p + 1] == '"') {
                    value += '"';
                    p += 2;
                    continue;
                }
                pos = p + 1;
                countItem();
                return std::make_unique<TZelFormulaItem>(1, ZelFromUtf8(value));
            }
            value += m_text[p++];
        }
        pos = m_end;
        return nullptr;
    }

    // Each pass drops at most one ";", reads one child and then looks for the ")". For
    // SUM("1";"2") the first literal leaves p on the ";", the next pass skips that and reads "2",
    // and the ")" ends the list. If the text runs out first, the children read so far are kept.
    void ParseArguments(TZelFormulaItem &node, qsizetype p, qsizetype &pos)
    {
        while (p < m_end) {
            if (m_text[p] == ';')
                ++p;
            if (auto child = ParseNode(p))
                node.Children.push_back(std::move(child));
            if (p < m_end && m_text[p] == ')') {
                ++p;
                // The ";" behind a nested call is taken here, just as ParseNode takes the one
                // behind a bare name, so the outer list continues directly at its next argument.
                if (p < m_end && m_text[p] == ';')
                    ++p;
                pos = p;
                return;
            }
            pos = p;
        }
        pos = m_end;
    }

    // Called before a node is created, so a formula over the limit stops before the extra node
    // takes memory.
    void countItem()
    {
        if (++m_items > TZelCustomFormulaCalc::MaxItems)
            throw TZelException(
                QStringLiteral("Invalid formula: more than %1 parts").arg(TZelCustomFormulaCalc::MaxItems));
    }

    // Only a reference: the bytes must outlive the parser.
    const QByteArray &m_text;
    const qsizetype m_end;
    // Argument lists open right now; falls again as they close, while m_items only grows over the
    // whole parse.
    int m_depth = 0;
    int m_items = 0;
};

enum class TArgsKind { Integer, Number, Text };

// Finds the narrowest kind that fits all arguments. The kind only ever widens: "1", "2.5", "a"
// goes from Integer to Number to Text, and one text argument decides for the whole list. An empty
// list counts as Integer, so Text guarantees at least one argument.
TArgsKind argsKind(const QStringList &args)
{
    TArgsKind kind = TArgsKind::Integer;
    for (const QString &arg : args) {
        if (kind == TArgsKind::Text)
            break;
        if (kind == TArgsKind::Integer && !::IsInteger(arg))
            kind = TArgsKind::Number;
        // Not an else branch: an argument that has just failed as an integer must still be tested
        // as a number in the same pass.
        if (kind == TArgsKind::Number && !IsNumber(arg))
            kind = TArgsKind::Text;
    }
    return kind;
}

QString argAt(const QStringList &args, qsizetype index)
{
    return index < args.size() ? args.at(index) : QString();
}

double toFloat(const QString &text)
{
    return StrToFloatDef(text, 0);
}

// Division by zero or an overflow gives no number to show: the empty text.
QString floatResult(double value)
{
    return std::isfinite(value) ? ZelFormulaFloatToStr(value) : QString();
}

[[noreturn]] void raiseFormatError(const QString &pattern)
{
    throw TZelException(QStringLiteral("Format \"%1\" is invalid or incompatible with an integer").arg(pattern));
}

// Digits of a finite non-negative value rounded to 15 significant digits, with the
// number of digits before the decimal point (may be 0 or negative for small values).
struct TDecimal
{
    // 1234.5 is held as "123450000000000" with intCount 4, and 0.05 as "500000000000000" with
    // intCount -1, meaning one zero between the point and the first digit.
    std::string digits;
    int intCount = 1;
};

// The sign is dropped, so callers add it themselves. The value must be finite, since the code
// relies on finding an exponent in the text.
TDecimal decimalOf(double value)
{
    char buffer[64];
    // Fourteen places behind the leading digit make 15 significant ones. 1234.5 becomes
    // 1.23450000000000e+03; joining the digits around the point and adding 1 to the exponent 3
    // gives intCount 4.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    TDecimal d;
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.intCount = std::stoi(text.substr(e + 1)) + 1;
    if (d.digits.find_first_not_of('0') == std::string::npos)
        d.intCount = 1;
    return d;
}

// Adds one unit to the last digit of a decimal digit string; true when it grew a digit.
bool incrementDigits(std::string &digits)
{
    // Nines turn to zero and the carry moves left: "1299" becomes "1300". Only when every digit
    // was a nine does the string get longer, as from "999" to "1000".
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// Splits the value into integer digits (no leading zeros, empty for 0) and exactly
// `decimals` fraction digits, rounding half away from zero.
void fixedDigits(double value, int decimals, std::string &intPart, std::string &fracPart)
{
    // Rounding works on the 15 decimal digits, not on the binary value, so 9.995 with two decimals
    // rounds up even if the stored double lies slightly below it.
    const TDecimal d = decimalOf(value);
    if (d.intCount > 0) {
        intPart = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.intCount));
        // Above 15 integer digits the rest is filled with zeros, as those places are beyond the
        // kept precision.
        intPart.append(d.intCount - intPart.size(), '0');
        fracPart = d.intCount < int(d.digits.size()) ? d.digits.substr(d.intCount) : std::string();
    } else {
        intPart.clear();
        fracPart = std::string(-d.intCount, '0') + d.digits;
    }
    const bool roundUp = int(fracPart.size()) > decimals && fracPart[decimals] >= '5';
    fracPart.resize(decimals, '0');
    if (roundUp) {
        // Both parts are rounded as one string so that a carry can cross the point. For 9.995 with
        // two decimals, "9" and "99" form "999", which grows to "1000"; the extra digit goes to
        // the integer part, giving "10" and "00".
        std::string all = intPart + fracPart;
        const bool grew = incrementDigits(all);
        const size_t intLength = intPart.size() + (grew ? 1 : 0);
        intPart = all.substr(0, intLength);
        fracPart = all.substr(intLength);
    }
    // Zero arrives as "0" and leaves as the empty string; renderSection puts back as many zeros as
    // the picture requires.
    const auto firstDigit = intPart.find_first_not_of('0');
    intPart = firstDigit == std::string::npos ? std::string() : intPart.substr(firstDigit);
}

// One section of a picture pattern, split into its parts.
struct TPictureSection
{
    struct Token
    {
        enum Kind { Literal, Digit, Point, Exponent } kind;
        QString text;       // literal text, or the exponent letter
        bool fraction = false;
        bool optional = false; // "#" rather than "0"
        bool forceSign = false;
        int exponentDigits = 0;
    };
    // In pattern order; renderSection walks them once to build the output.
    std::vector<Token> tokens;
    // Set by a comma anywhere before the point; its position among the places does not matter.
    bool grouping = false;
    bool scientific = false;
    int intPlaces = 0;
    int intRequired = 0; // places from the first "0" before the point
    int fracPlaces = 0;
    int fracRequired = 0; // up to the last "0" after the point
};

// Collects the tokens and the place counts in one pass. "#,##0.0#" gives grouping, four integer
// places with one required, and two fraction places with one required.
TPictureSection parseSection(const QString &pattern)
{
    TPictureSection s;
    bool afterPoint = false;
    bool seenIntZero = false;
    auto addLiteral = [&](const QString &text) {
        if (!s.tokens.empty() && s.tokens.back().kind == TPictureSection::Token::Literal)
            s.tokens.back().text += text;
        else
            s.tokens.push_back({TPictureSection::Token::Literal, text});
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // The other kind of quote is ordinary text inside a literal, and a literal that is never
        // closed runs to the end of the section.
        if (c == u'"' || c == u'\'') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? pattern.size() : close;
            addLiteral(pattern.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'0' || c == u'#') {
            TPictureSection::Token t{TPictureSection::Token::Digit, {}};
            t.fraction = afterPoint;
            t.optional = c == u'#';
            if (afterPoint) {
                ++s.fracPlaces;
                if (!t.optional)
                    s.fracRequired = s.fracPlaces;
            } else {
                ++s.intPlaces;
                // From the first "0" on, later "#" places before the point are required too: "0#"
                // always shows two digits, so 5 comes out as 05.
                if (!t.optional)
                    seenIntZero = true;
                if (seenIntZero)
                    ++s.intRequired;
            }
            s.tokens.push_back(t);
        } else if (c == u'.' && !afterPoint && !s.scientific) {
            // Only the first point counts; another one falls through to the last branch and is
            // printed as a literal.
            afterPoint = true;
            s.tokens.push_back({TPictureSection::Token::Point, {}});
        } else if (c == u',' && !afterPoint && !s.scientific) {
            s.grouping = true;
        } else if ((c == u'E' || c == u'e') && !s.scientific && i + 1 < pattern.size()
                   && (pattern.at(i + 1) == u'+' || pattern.at(i + 1) == u'-')) {
            TPictureSection::Token t{TPictureSection::Token::Exponent, QString(c)};
            t.forceSign = pattern.at(i + 1) == u'+';
            // Steps over the letter and the sign, then counts the zeros as the minimum exponent
            // width. The loop stops one character too far for the outer ++i, hence the step back
            // after it.
            i += 2;
            while (i < pattern.size() && pattern.at(i) == u'0') {
                ++t.exponentDigits;
                ++i;
            }
            --i;
            s.scientific = true;
            s.tokens.push_back(t);
        } else {
            addLiteral(QString(c));
        }
    }
    return s;
}

// Splits at ";" outside quoted literals.
QStringList splitSections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// First works out the integer and fraction digits of the absolute value, then lays them over the
// tokens. The sign shows only through withSign.
QString renderSection(const TPictureSection &s, double value, bool withSign)
{
    std::string intDigits;
    std::string fracDigits;
    int exponent = 0;
    if (s.scientific) {
        // At least one integer digit is needed to fix the exponent, even for a picture that starts
        // with the point. Places beyond 15 significant digits are filled with zeros later.
        const int intPlaces = std::max(1, s.intPlaces);
        const int significant = std::min(15, intPlaces + s.fracPlaces);
        if (value != 0) {
            TDecimal d = decimalOf(value);
            std::string digits = d.digits;
            // For 9996 and "0.00E+00" three digits are kept and the fourth, 6, rounds up: "999"
            // grows to "1000", is cut back to "100", and intCount goes from 4 to 5. The exponent
            // is then 4 and the text 1.00E+04.
            const bool roundUp = int(digits.size()) > significant && digits[significant] >= '5';
            digits.resize(significant, '0');
            if (roundUp && incrementDigits(digits)) {
                digits.pop_back();
                ++d.intCount;
            }
            digits.resize(intPlaces + s.fracPlaces, '0');
            exponent = d.intCount - intPlaces;
            intDigits = digits.substr(0, intPlaces);
            fracDigits = digits.substr(intPlaces);
        } else {
            intDigits = std::string(intPlaces, '0');
            fracDigits = std::string(s.fracPlaces, '0');
        }
        const auto first = intDigits.find_first_not_of('0');
        intDigits = first == std::string::npos ? std::string() : intDigits.substr(first);
    } else {
        fixedDigits(value, s.fracPlaces, intDigits, fracDigits);
    }
    // Trailing zeros of optional places go.
    while (int(fracDigits.size()) > s.fracRequired && fracDigits.back() == '0')
        fracDigits.pop_back();
    if (int(intDigits.size()) < s.intRequired)
        intDigits.insert(0, s.intRequired - intDigits.size(), '0');
    // A negative value that rounds to zero gets no minus: -0.001 with "0.00" gives 0.00.
    const bool allZero = intDigits.find_first_not_of('0') == std::string::npos
                         && fracDigits.find_first_not_of('0') == std::string::npos;

    QString out;
    // The minus stands before all tokens, leading literals included.
    if (withSign && !allZero)
        out += u'-';
    const int intLength = int(intDigits.size());
    int intPlaceIndex = 0;
    int nextIntDigit = 0;
    size_t fracIndex = 0;
    // A comma follows a digit when the number of digits still to come is a multiple of three: in
    // 1234567 after the 1, with six left, and after the 4, with three left.
    auto emitIntDigit = [&](int k) {
        out += QLatin1Char(intDigits[k]);
        const int remaining = intLength - 1 - k;
        if (s.grouping && remaining > 0 && remaining % 3 == 0)
            out += u',';
    };
    for (const auto &t : s.tokens) {
        switch (t.kind) {
        case TPictureSection::Token::Literal:
            out += t.text;
            break;
        case TPictureSection::Token::Digit:
            // With "00-00" and 12345 there are five digits for four places, so the first place
            // prints 12 and the others one digit each: 123-45. With too few digits the leading
            // places print nothing.
            if (!t.fraction) {
                // Digits are right-aligned to the places; the first place takes any surplus.
                const int upTo = intLength - s.intPlaces + intPlaceIndex + 1;
                while (nextIntDigit < upTo && nextIntDigit < intLength)
                    emitIntDigit(nextIntDigit++);
                ++intPlaceIndex;
            } else if (fracIndex < fracDigits.size()) {
                out += QLatin1Char(fracDigits[fracIndex++]);
            }
            break;
        case TPictureSection::Token::Point:
            if (s.intPlaces == 0) // no integer places: the integer digits stand before the point
                while (nextIntDigit < intLength)
                    emitIntDigit(nextIntDigit++);
            // Without fraction digits the point goes too: 5 with "0.##" gives 5.
            if (!fracDigits.empty())
                out += u'.';
            break;
        case TPictureSection::Token::Exponent: {
            out += t.text;
            // A negative exponent shows its minus in either form; the plus appears only for a
            // pattern with "E+". An exponent longer than the zeros asked for is printed in full.
            if (exponent < 0)
                out += u'-';
            else if (t.forceSign)
                out += u'+';
            QString digits = QString::number(std::abs(exponent));
            if (digits.size() < t.exponentDigits)
                digits.prepend(QString(t.exponentDigits - digits.size(), u'0'));
            out += digits;
            break;
        }
        }
    }
    return out;
}

} // namespace

// Each child's destructor does the same for its own children, so the recursion goes one level per
// nesting level, which the parser's limit keeps bounded.
TZelFormulaItem::~TZelFormulaItem()
{
    while (!Children.empty())
        Children.pop_back();
}

// Empty text gives a null tree, which Calculate turns into an empty result. Only the first item of
// the text is read; whatever follows it does not become part of the tree.
std::unique_ptr<TZelFormulaItem> TZelCustomFormulaCalc::Parse(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    // Every UTF-16 unit takes at least one byte: a text of more units is longer in bytes too.
    const QByteArray bytes = text.size() > MaxTextBytes ? QByteArray() : text.toUtf8();
    // The text is not empty at this point, so empty bytes here mean that the length test above has
    // already refused it, before any conversion.
    if (bytes.isEmpty() || bytes.size() > MaxTextBytes)
        throw TZelException(QStringLiteral("Invalid formula: longer than %1 bytes").arg(MaxTextBytes));
    TFormulaParser parser(bytes);
    qsizetype pos = 0;
    return parser.ParseNode(pos);
}

void TZelCustomFormulaCalc::FreeFormula(std::unique_ptr<TZelFormulaItem> &node)
{
    node.reset();
}

// Arguments are evaluated from left to right before their function is called. The context is
// passed through unchanged to each Call.
QString TZelCustomFormulaCalc::Calculate(void *context, const TZelFormulaItem *node)
{
    if (!node)
        return {};
    if (node->IsLiteral == 1)
        return node->Text;
    if (node->Children.empty())
        return Call(context, node->Text, {});
    if (node->Text == QLatin1String("IF")) {
        // Children are checked only when asked for, so an IF without its last argument fails only
        // if the condition is false.
        const auto child = [&](size_t index) -> const TZelFormulaItem * {
            if (index >= node->Children.size())
                throw TZelException(QStringLiteral("List index (%1) out of bounds").arg(index));
            return node->Children[index].get();
        };
        const QString op = Calculate(context, child(0));
        const QString left = Calculate(context, child(1));
        const QString right = Calculate(context, child(2));
        // Only the chosen branch is evaluated: IF("<";"1";"2";"a";"b") gives a and never touches
        // "b". An error in the other branch therefore stays unnoticed.
        return Calculate(context, child(Compare(op, left, right) ? 3 : 4));
    }
    QStringList args;
    args.reserve(qsizetype(node->Children.size()));
    for (const auto &child : node->Children)
        args << Calculate(context, child.get());
    return Call(context, node->Text, args);
}

// Both sides are compared as the narrowest kind that fits them both: "9" is less than "10" as an
// integer, but "9a" is greater than "10" as text. An unknown operator gives false.
bool TZelCustomFormulaCalc::Compare(const QString &op, const QString &left, const QString &right)
{
    int order = 0;
    switch (argsKind({left, right})) {
    case TArgsKind::Integer: {
        const int l = ZelFormulaStrToInt(left);
        const int r = ZelFormulaStrToInt(right);
        order = l < r ? -1 : (l > r ? 1 : 0);
        break;
    }
    case TArgsKind::Number: {
        const double l = toFloat(left);
        const double r = toFloat(right);
        order = l < r ? -1 : (l > r ? 1 : 0);
        break;
    }
    case TArgsKind::Text: {
        // Compares bytes, so case matters and upper-case Latin letters come before lower-case
        // ones, independent of the locale.
        const int c = left.toUtf8().compare(right.toUtf8());
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
        break;
    }
    }
    if (op == QLatin1String("<"))
        return order < 0;
    if (op == QLatin1String(">"))
        return order > 0;
    if (op == QLatin1String("="))
        return order == 0;
    if (op == QLatin1String("<="))
        return order <= 0;
    if (op == QLatin1String(">="))
        return order >= 0;
    if (op == QLatin1String("<>"))
        return order != 0;
    return false;
}

// Takes the picture first and the number second. A missing or unusable number gives the empty text
// instead of an exception.
QString TZelCustomFormulaCalc::FormatFloat(const QStringList &args)
{
    QString value = argAt(args, 1);
    if (value.isEmpty() || !NormalizeNumber(value))
        return {};
    // NaN as the default marks a failed conversion; 0 could not be told apart from a real zero.
    const double number = StrToFloatDef(value, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(number))
        return {};
    QString result;
    return ZelFormulaFormatFloat(argAt(args, 0), number, result) ? result : QString();
}

// Unlike FormatFloat, a second argument that is not an integer raises an exception here, and so
// does a bad pattern.
QString TZelCustomFormulaCalc::FormatInt(const QStringList &args)
{
    if (args.size() != 2)
        return {};
    return ZelFormulaFormatInt(args.at(0), ZelFormulaStrToInt(args.at(1)));
}

// The answer is a text, so an IF has to compare it with "True" or "False" in exactly this
// spelling.
QString TZelCustomFormulaCalc::IsInteger(const QStringList &args)
{
    return ::IsInteger(argAt(args, 0)) ? QStringLiteral("True") : QStringLiteral("False");
}

QString TZelCustomFormulaCalc::Sum(const QStringList &args)
{
    switch (argsKind(args)) {
    case TArgsKind::Integer: {
        // 64 bits hold any sum of 32-bit values a formula can have.
        qint64 sum = 0;
        for (const QString &arg : args)
            sum += ZelFormulaStrToInt(arg);
        return QString::number(sum);
    }
    case TArgsKind::Number: {
        double sum = 0;
        for (const QString &arg : args)
            sum += toFloat(arg);
        return floatResult(sum);
    }
    // One text argument turns the whole sum into a concatenation: SUM("a";"1") gives a1.
    case TArgsKind::Text:
        return args.join(QString());
    }
    return {};
}

// Subtracts the later arguments from the first or, for texts, removes every occurrence of them
// from it.
QString TZelCustomFormulaCalc::Sub(const QStringList &args)
{
    switch (argsKind(args)) {
    case TArgsKind::Integer: {
        qint64 result = ZelFormulaStrToInt(argAt(args, 0));
        for (qsizetype i = 1; i < args.size(); ++i)
            result -= ZelFormulaStrToInt(args.at(i));
        return QString::number(result);
    }
    case TArgsKind::Number: {
        double result = toFloat(argAt(args, 0));
        for (qsizetype i = 1; i < args.size(); ++i)
            result -= toFloat(args.at(i));
        return floatResult(result);
    }
    case TArgsKind::Text: {
        // Needs no bounds check, as argsKind gives Text only for a list with at least one
        // argument.
        QString result = args.at(0);
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString &part = args.at(i);
            if (part.isEmpty())
                continue; // nothing to remove, and searching for it would never end
            // The search restarts from the beginning, so matches that form when the halves join go
            // as well: "aabb" without "ab" becomes "ab" and then empty.
            for (qsizetype at = result.indexOf(part); at >= 0; at = result.indexOf(part))
                result.remove(at, part.size());
        }
        return result;
    }
    }
    return {};
}

// Positions start at 1 and a negative count means the rest of the text: SUBSTR("hello";"2";"3")
// gives ell. A start outside the text gives the empty text.
QString TZelCustomFormulaCalc::SubStr(const QStringList &args)
{
    const QString text = argAt(args, 0);
    const QString startText = argAt(args, 1);
    const QString countText = argAt(args, 2);
    if (text.isEmpty() || !::IsInteger(startText) || !::IsInteger(countText))
        return {};
    int start = 0;
    int count = 0;
    // Integers beyond the range of int make the conversion throw; here that gives an empty result
    // instead of ending the whole calculation.
    try {
        start = ZelFormulaStrToInt(startText);
        count = ZelFormulaStrToInt(countText);
    } catch (const TZelException &) {
        return {};
    }
    // Counts whole code points, so a character stored as a surrogate pair is one position and is
    // never cut in half.
    const QList<uint> characters = text.toUcs4();
    if (start < 1 || start > characters.size())
        return {};
    const qsizetype first = start - 1;
    const qsizetype available = characters.size() - first;
    // The negative count must be resolved here, because fromUcs4 takes a size of -1 as
    // zero-terminated input.
    const qsizetype take = count < 0 ? available : std::min<qsizetype>(count, available);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + first), take);
}

QString TZelCustomFormulaCalc::Mul(const QStringList &args)
{
    switch (argsKind(args)) {
    case TArgsKind::Integer: {
        qint64 product = ZelFormulaStrToInt(argAt(args, 0));
        qsizetype i = 1;
        for (; i < args.size(); ++i) {
            // Two 32-bit factors always fit in 64 bits, but a third may not. On overflow the
            // product holds a wrapped value, which is why the fallback below multiplies all
            // arguments again from 1.
            if (__builtin_mul_overflow(product, qint64(ZelFormulaStrToInt(args.at(i))), &product))
                break;
        }
        if (i == args.size() || args.isEmpty())
            return QString::number(product);
        // Too large for an integer: the product as a number instead of a wrapped value.
        double result = 1;
        for (const QString &arg : args)
            result *= ZelFormulaStrToInt(arg);
        return floatResult(result);
    }
    case TArgsKind::Number: {
        double result = toFloat(argAt(args, 0));
        for (qsizetype i = 1; i < args.size(); ++i)
            result *= toFloat(args.at(i));
        return floatResult(result);
    }
    case TArgsKind::Text:
        return {};
    }
    return {};
}

// Integers are divided as floating-point numbers too, so DIV("7";"2") gives 3.5. Further arguments
// divide the result in turn: 100, 5 and 2 give 10.
QString TZelCustomFormulaCalc::Div(const QStringList &args)
{
    if (argsKind(args) == TArgsKind::Text)
        return {};
    double result = toFloat(argAt(args, 0));
    for (qsizetype i = 1; i < args.size(); ++i)
        result /= toFloat(args.at(i));
    return floatResult(result);
}

QString TZelCustomFormulaCalc::UpCase(const QStringList &args)
{
    return argAt(args, 0).toUpper();
}

// Names are matched exactly, which works because the parser has upper-cased them. A name without
// an entry, such as PAGENUM, gives the empty text here, and the context is not used.
QString TZelCustomFormulaCalc::Call(void *, const QString &name, const QStringList &args)
{
    using TFunction = QString (TZelCustomFormulaCalc::*)(const QStringList &);
    static const std::pair<QLatin1String, TFunction> functions[] = {
        {QLatin1String("SUM"), &TZelCustomFormulaCalc::Sum},
        {QLatin1String("SUB"), &TZelCustomFormulaCalc::Sub},
        {QLatin1String("MUL"), &TZelCustomFormulaCalc::Mul},
        {QLatin1String("DIV"), &TZelCustomFormulaCalc::Div},
        {QLatin1String("ISINTEGER"), &TZelCustomFormulaCalc::IsInteger},
        {QLatin1String("UPCASE"), &TZelCustomFormulaCalc::UpCase},
        {QLatin1String("FORMATFLOAT"), &TZelCustomFormulaCalc::FormatFloat},
        {QLatin1String("FORMATINT"), &TZelCustomFormulaCalc::FormatInt},
        {QLatin1String("SUBSTR"), &TZelCustomFormulaCalc::SubStr},
    };
    for (const auto &[functionName, function] : functions)
        if (name == functionName)
            return (this->*function)(args);
    return {};
}

// Accepts leading blanks and one sign, then digits up to the very end; anything else, including a
// value outside the range of int, raises an exception.
int ZelFormulaStrToInt(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // The platform's conversion skips leading blanks, not trailing ones.
    while (begin != end && *begin == ' ')
        ++begin;
    // from_chars does not accept a plus sign, so it is skipped by hand.
    const bool plus = begin != end && *begin == '+';
    if (plus)
        ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Without the last test "+-5" would pass as -5, since from_chars accepts the minus behind the
    // skipped plus. Comparing ptr with end refuses leftovers as in "12a".
    if (result.ec != std::errc() || result.ptr != end || begin == end || (plus && *begin == '-'))
        throw TZelException(QStringLiteral("\"%1\" is an invalid integer").arg(text));
    return value;
}

// Writes up to 15 significant digits without trailing zeros, so 0.1 + 0.2 shows as 0.3.
QString ZelFormulaFloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("Nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    if (value == 0)
        return QStringLiteral("0");
    const TDecimal d = decimalOf(value);
    std::string digits = d.digits;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = d.intCount - 1;
    std::string out = value < 0 ? "-" : "";
    // Very small and very large values take the exponent form: 0.0001 stays as it is, 0.00001
    // becomes 1E-5 and 1e15 becomes 1E15.
    if (exponent < -4 || exponent >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (d.intCount <= 0) {
        out += "0." + std::string(-d.intCount, '0') + digits;
    } else if (int(digits.size()) <= d.intCount) {
        out += digits + std::string(d.intCount - digits.size(), '0');
    } else {
        out += digits.substr(0, d.intCount) + "." + digits.substr(d.intCount);
    }
    return QString::fromLatin1(out);
}

// Returns false only for infinity and NaN, and then leaves result untouched.
bool ZelFormulaFormatFloat(const QString &pattern, double value, QString &result)
{
    if (!std::isfinite(value))
        return false;
    if (pattern.isEmpty()) {
        result = ZelFormulaFloatToStr(value);
        return true;
    }
    const QStringList sections = splitSections(pattern);
    QString section = sections.at(0);
    bool withSign = value < 0;
    // The second section shows a negative value without an automatic minus, so "0.0;(0.0)" turns
    // -2.5 into (2.5). An empty section falls back to the first one, with the minus. The choice
    // uses the value before rounding, so 0.001 never takes the zero section.
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        withSign = false;
    } else if (value == 0 && sections.size() > 2 && !sections.at(2).isEmpty()) {
        section = sections.at(2);
    }
    const TPictureSection parsed = parseSection(section);
    // Beyond 18 integer digits a picture makes no sense: the general form shows it.
    if (!parsed.scientific && std::fabs(value) >= 1e18) {
        result = ZelFormulaFloatToStr(value);
        return true;
    }
    result = renderSection(parsed, value, withSign);
    return true;
}

// Copies the pattern and replaces at most one directive: "%", an optional "-", width, "." with
// precision, then d, u, x or X. "%%" gives a percent sign.
QString ZelFormulaFormatInt(const QString &pattern, int value)
{
    QString out;
    bool used = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern.at(i + 1) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // There is only one value to show, so a second directive is an error.
        if (used)
            raiseFormatError(pattern);
        used = true;
        qsizetype p = i + 1;
        bool leftJustify = false;
        if (p < pattern.size() && pattern.at(p) == u'-') {
            leftJustify = true;
            ++p;
        }
        // Sets 0 when no digits follow, which makes "%d" width 0 and "%.d" precision 0. The limit
        // is tested after each digit, so the multiplication cannot overflow.
        auto readNumber = [&](int &number) {
            number = 0;
            const qsizetype start = p;
            while (p < pattern.size() && pattern.at(p).isDigit() && pattern.at(p).unicode() < 128) {
                number = number * 10 + (pattern.at(p).unicode() - '0');
                if (number > 1000)
                    raiseFormatError(pattern); // no sensible field is this wide
                ++p;
            }
            return p > start;
        };
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (p < pattern.size() && pattern.at(p) == u'.') {
            ++p;
            readNumber(precision);
        }
        if (p >= pattern.size())
            raiseFormatError(pattern);
        const QChar type = pattern.at(p);
        QString digits;
        bool negative = false;
        if (type == u'd') {
            negative = value < 0;
            // Widened first, because the absolute value of the smallest int does not fit in an
            // int.
            digits = QString::number(std::abs(qint64(value)));
        } else if (type == u'u') {
            // The unsigned forms show the bit pattern: -1 becomes 4294967295 with u and FFFFFFFF
            // with x.
            digits = QString::number(quint32(value));
        } else if (type == u'x' || type == u'X') {
            // The platform writes hexadecimal digits in upper case for both directives.
            digits = QString::number(quint32(value), 16).toUpper();
        } else {
            raiseFormatError(pattern);
        }
        // The order matters: zeros up to the precision, then the sign, then blanks up to the
        // width. "%6.3d" with -7 gives 007, then -007, then two blanks in front.
        if (precision > digits.size())
            digits.prepend(QString(precision - digits.size(), u'0'));
        if (negative)
            digits.prepend(u'-');
        if (width > digits.size()) {
            const QString fill(width - digits.size(), u' ');
            digits = leftJustify ? digits + fill : fill + digits;
        }
        out += digits;
        // Continues behind the type letter once the loop adds its own step.
        i = p;
    }
    return out;
}
