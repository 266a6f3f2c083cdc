#pragma once
// The product kernel on a fresh database, with the data layer loaded for ivanov logged in and a
// main window holding the commands the test allows (each captioned "<name> caption"). The
// fixtures of the details and the cards fill the database first, then call LoadData.
#include "data/ZelDataFixture.h"

#include "data/ZelOrvaMain.h"
#include "foundation/ZelRibbon.h"

#include <memory>

class TZelWorkspaceDataTest : public TZelDataKernelTest
{
protected:
    void LoadData()
    {
        Login();
        root = std::make_unique<TZelOrva>();
        OrvaRoot = root.get();
        root->LoadAll();
        main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
    }
    void TearDown() override
    {
        main.reset();
        OrvaRoot = nullptr;
        root.reset();
        TZelDataKernelTest::TearDown();
    }
    void Allow(const QStringList &actions)
    {
        for (const QString &name : actions)
            main->AddAction(name, name + QStringLiteral(" caption"), QString(), QString());
    }

    std::unique_ptr<TZelOrva> root;
    std::unique_ptr<TZelRibbonMainForm> main;
};
