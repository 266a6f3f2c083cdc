/*
 * Checks how plug-in arguments, passed as variants, are converted to numbers, booleans and text.
 * One table lists the expected result of every conversion for each input, with nullopt where the
 * conversion must raise.
 */
#include "plugins/ZelOrvaAbi.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

// A variant of the test, freed when it goes.
struct TArg
{
    // Takes the variant over and frees it at the end of the scope. The table entry it was copied
    // from frees nothing itself.
    explicit TArg(TZelVariant value) : v(value) {}
    ~TArg() { ZelVariantClear(v); }
    TZelVariant v;
};

// Turns a raised TZelException into nullopt, so that failures can stand in the table. Any other
// exception still escapes and fails the test.
template <typename Read>
auto Try(Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const TZelException &) {
        return std::nullopt;
    }
}

} // namespace

TEST(ZelOrvaAbi, ArgumentsConvertAsVariantsDoOrRaise)
{
    struct Case
    {
        TZelVariant value;
        std::optional<int32_t> asInt;
        std::optional<int64_t> asInt64;
        std::optional<bool> asBool;
        const char *asText;
    };
    // 2 to the power of 33, or 8589934592: too large for 32 bits, so ZelArgInt must raise where
    // ZelArgInt64 succeeds.
    const int64_t big = int64_t(1) << 33;
    // Halves go to the even neighbour: 2.5 gives 2, while 3.5 gives 4 and the text "1.5" gives 2.
    // An empty variant counts as 0 and false, but an empty text raises for numbers and booleans.
    for (const Case &c : {
             Case{ZelVariantEmpty(), 0, 0, false, ""},
             Case{ZelVariantInt32(-7), -7, -7, true, "-7"},
             Case{ZelVariantInt64(big), std::nullopt, big, true, "8589934592"},
             Case{ZelVariantBool(true), 1, 1, true, "True"},
             Case{ZelVariantDouble(2.5), 2, 2, true, "2.5"},
             Case{ZelVariantDouble(3.5), 4, 4, true, "3.5"},
             Case{ZelVariantText(QStringLiteral(" 42 ")), 42, 42, true, " 42 "},
             Case{ZelVariantText(QStringLiteral("8589934592")), std::nullopt, big, true, "8589934592"},
             Case{ZelVariantText(QStringLiteral("1.5")), 2, 2, true, "1.5"},
             Case{ZelVariantText(QStringLiteral("false")), std::nullopt, std::nullopt, false, "false"},
             Case{ZelVariantText(QStringLiteral("две")), std::nullopt, std::nullopt, std::nullopt, "две"},
             Case{ZelVariantText(QString()), std::nullopt, std::nullopt, std::nullopt, ""},
         }) {
        TArg arg(c.value);
        const QString text = ZelArgText(&arg.v);
        EXPECT_EQ(Try([&] { return ZelArgInt(&arg.v); }), c.asInt) << qPrintable(text);
        EXPECT_EQ(Try([&] { return ZelArgInt64(&arg.v); }), c.asInt64) << qPrintable(text);
        EXPECT_EQ(Try([&] { return ZelArgBool(&arg.v); }), c.asBool) << qPrintable(text);
        EXPECT_EQ(text, QString::fromUtf8(c.asText));
    }
    EXPECT_THROW(ZelArgText(nullptr), TZelException);
    EXPECT_THROW(ZelPutInt(nullptr, 1), TZelException);
}
