/*
 * Checks the factors a scale derives from resolution and zoom, and how often it tells others about
 * a change. Each test first sets up a TZelDisplayScope, because a new scale takes its resolution
 * from the display at that moment. The factors are compared with a table of cases; the other tests
 * start from a fresh scale at zoom 100 and count calls with Listener, which hears the signal and
 * the OnChange event separately.
 */
#include "document/ZelScale.h"
#include "ZelDisplayScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

int toPixels(double units, double factor)
{
    // Rounds to the nearest pixel, where a plain cast would cut 793.7 down to 793.
    return static_cast<int>(std::nearbyint(units * factor));
}

// Counts what observers and the event hear of one scale.
struct Listener
{
    explicit Listener(TZelCustomScale &scale)
    {
        // Both lambdas hold this, so a Listener must stay at its address and be alive whenever the
        // scale changes.
        QObject::connect(&scale, &TZelCustomScale::ScaleChanged, [this](TZelCustomScale *) { ++observed; });
        scale.OnChange = [this](QObject *) { ++events; };
    }
    int observed = 0;
    int events = 0;
};

struct ScaleCase
{
    int resolution;
    int zoom;
    // Millimetres per pixel at zoom 100, 25.4 / 96 = 0.26458333; the zoom does not enter.
    double pixel;
    double kegel;
    // Pixels per millimetre and per point, then per hundredth of each. At 96 dpi and zoom 100 that
    // is 96 / 25.4 = 3.7795275 and 96 / 72 = 1.3333333.
    double mm0, mm2, pt0, pt2;
    int a4Width, a4Height;
};

class ScaleTable : public ::testing::TestWithParam<ScaleCase>
{
};

} // namespace

TEST_P(ScaleTable, FactorsAndA4PageInPixels)
{
    const ScaleCase &c = GetParam();
    TZelDisplayScope display(c.resolution);
    TZelScale scale;
    scale.SetValue(c.zoom);
    EXPECT_EQ(scale.Resolution(), c.resolution);
    EXPECT_NEAR(scale.Pixel(), c.pixel, 1e-7);
    EXPECT_DOUBLE_EQ(scale.Kegel(), c.kegel);
    EXPECT_NEAR(scale.MmFactor(0), c.mm0, 1e-6);
    EXPECT_NEAR(scale.MmFactor(2), c.mm2, 1e-7);
    EXPECT_NEAR(scale.PtFactor(0), c.pt0, 1e-6);
    EXPECT_NEAR(scale.PtFactor(2), c.pt2, 1e-7);
    // Each further index stands for a unit ten times smaller. Starting at 1 leaves a neighbour to
    // compare with.
    for (int i = 1; i < TZelCustomScale::FactorCount; ++i) {
        EXPECT_NEAR(scale.MmFactor(i - 1), scale.MmFactor(i) * 10, 1e-9);
        EXPECT_NEAR(scale.PtFactor(i), scale.MmFactor(i) * TZelCustomScale::PointMm, 1e-12);
    }
    // A4 is 210 by 297 mm, given in hundredths: 21000 * 0.0377953 = 793.7, so 794 pixels.
    EXPECT_EQ(toPixels(21000, scale.MmFactor(2)), c.a4Width);
    EXPECT_EQ(toPixels(29700, scale.MmFactor(2)), c.a4Height);
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, ScaleTable,
    ::testing::Values(ScaleCase{96, 100, 0.26458333, 1, 3.7795275, 0.0377952, 1.3333333, 0.0133333, 794, 1123},
                      ScaleCase{96, 150, 0.26458333, 1.5, 5.6692913, 0.0566929, 2.0, 0.02, 1191, 1684},
                      ScaleCase{600, 100, 0.0423333, 1, 23.6220472, 0.2362205, 8.3333333, 0.0833333, 4961,
                                7016}),
    [](const ::testing::TestParamInfo<ScaleCase> &info) {
        // Test names may hold only letters and digits and must differ, as in Dpi96Zoom150.
        return "Dpi" + std::to_string(info.param.resolution) + "Zoom" + std::to_string(info.param.zoom);
    });

TEST(ZelScale, ChangingTheZoomTellsObserversAndTheEventOnce)
{
    TZelDisplayScope display(96);
    TZelScale scale;
    Listener heard(scale);
    scale.SetValue(150);
    EXPECT_EQ(heard.observed, 1);
    EXPECT_EQ(heard.events, 1);
    EXPECT_NEAR(scale.MmFactor(2), 0.0566929, 1e-7);
}

TEST(ZelScale, UnchangedOrNonPositiveValuesAreIgnored)
{
    TZelDisplayScope display(96);
    TZelScale scale;
    Listener heard(scale);
    // 100 and, below, 96 are what the scale already has.
    scale.SetValue(100);
    scale.SetValue(0);
    scale.SetValue(-50);
    scale.SetResolution(96);
    scale.SetResolution(0);
    scale.SetResolution(-1);
    EXPECT_EQ(scale.Value(), 100);
    EXPECT_EQ(scale.Resolution(), 96);
    EXPECT_EQ(heard.observed + heard.events, 0);
}

TEST(ZelScale, ResolutionChangeRecomputesAndNotifies)
{
    TZelDisplayScope display(96);
    TZelScale scale;
    Listener heard(scale);
    scale.SetResolution(600);
    EXPECT_NEAR(scale.Pixel(), 0.0423333, 1e-7);
    EXPECT_NEAR(scale.MmFactor(2), 0.2362204, 1e-7);
    EXPECT_NEAR(scale.PtFactor(2), 0.0833333, 1e-7);
    EXPECT_EQ(heard.events, 1);
}

TEST(ZelScale, AssignTakesResolutionAndZoomWithOneNotification)
{
    TZelDisplayScope display(96);
    TZelScale source;
    source.SetResolution(600);
    TZelScale scale;
    Listener heard(scale);
    scale.Assign(source);
    EXPECT_EQ(scale.Resolution(), 600);
    EXPECT_EQ(scale.Value(), 100);
    EXPECT_NEAR(scale.MmFactor(2), 0.2362204, 1e-7);
    EXPECT_EQ(heard.observed, 1);
    EXPECT_EQ(heard.events, 1);

    // Equal values are no change, so the count stays at 1.
    scale.Assign(source);
    EXPECT_EQ(heard.events, 1);
}

TEST(ZelScale, ObserversHearTheFree)
{
    TZelDisplayScope display(96);
    TZelCustomScale *freed = nullptr;
    auto scale = std::make_unique<TZelScale>();
    QObject::connect(scale.get(), &TZelCustomScale::ScaleFreeing, [&](TZelCustomScale *s) { freed = s; });
    // Taken before the reset and afterwards only compared, as the object is gone by then.
    TZelCustomScale *address = scale.get();
    scale.reset();
    EXPECT_EQ(freed, address);
}

TEST(ZelScale, NewScaleTakesTheScreenResolution)
{
    // 120 differs from the 96 used elsewhere, so a fixed default would not pass.
    TZelDisplayScope display(120);
    TZelScale scale;
    EXPECT_EQ(scale.Resolution(), 120);
    EXPECT_EQ(scale.Value(), 100);
}
