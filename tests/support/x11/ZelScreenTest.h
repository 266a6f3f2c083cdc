#pragma once
// The fixture of the tests that click through the X server: a display of the test's own with a
// window manager (TZelXDisplay) and input through its server (TZelXInput). Skips where Xvfb,
// openbox or the XTEST client library are missing.
#include "support/ZelXDisplay.h"
#include "support/x11/ZelXInput.h"

#include <gtest/gtest.h>

#include <memory>

class TZelScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = TZelXInput::Unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        const QString failure = x.Start();
        if (x.MissingPrograms())
            GTEST_SKIP() << failure.toStdString();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        input = std::make_unique<TZelXInput>(x.Display());
        ASSERT_TRUE(input->Connected()) << "no XTEST on " << x.Display().toStdString();
    }
    // Whether a derived SetUp may go on: the display is there and nothing was skipped.
    static bool Started() { return !IsSkipped() && !HasFailure(); }

    TZelXDisplay x;
    std::unique_ptr<TZelXInput> input;
};
