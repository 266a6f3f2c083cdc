#pragma once
// A kernel of the test on a temporary program folder, with the user interface replaced.
#include "kernel/ZelStartFrm.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

template <class TKernel> class TZelKernelTest : public ::testing::Test
{
protected:
    void NewKernel()
    {
        kernel = std::make_unique<TKernel>();
        kernel->SetProgramDir(dir.path());
    }
    // A name of this test process, so that parallel tests never share the single-instance
    // channel; what the start window shows is kept in statuses.
    void NameAndWatch(const QString &prefix)
    {
        kernel->SetAppName(prefix + QString::number(QCoreApplication::applicationPid()));
        QObject::connect(kernel->StartForm(), &TZelStartForm::StatusShown, [this](const QString &s) { statuses << s; });
    }

    // A channel a run opened goes with the test, so that the next one starts afresh.
    void TearDown() override
    {
        kernel.reset();
        ReleaseSingleInstance();
    }

    TZelFakeUiScope ui;
    QTemporaryDir dir;
    std::unique_ptr<TKernel> kernel;
    QStringList statuses;
};
