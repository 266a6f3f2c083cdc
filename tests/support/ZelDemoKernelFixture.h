#pragma once
// The product's kernel on a temporary program folder with a fresh demo database, bound as the
// program's entry point binds it.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "support/ZelKernelFixture.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaProduct.h"

#include <functional>

class TZelDemoKernelTest : public TZelKernelTest<TZelORVAKernel>
{
protected:
    // more runs on the connection that made the database, before it closes.
    void InstallDemo(const std::function<void(TZelConnection &)> &more = {})
    {
        TZelTestDatabase::InitEngine();
        NewKernel();
        ZelOrvaSetIdentity(*kernel);
        ZelOrvaBindKernel(*kernel);
        NameAndWatch(QStringLiteral("ZelORVA"));
        TZelConnection c;
        ZelCreateDemoDatabase(&c, kernel->GetDatabasePath(), TZelTestDatabase::UserName(), kernel->GetSecretsFileName());
        if (more)
            more(c);
        c.Close();
    }
};
