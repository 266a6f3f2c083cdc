// The product's addresses are settings of the installation: what the entry point sets is each
// one's default, and the settings file read at the start replaces it.
#include "workspace/ZelOrvaProduct.h"

#include "foundation/ZelConf.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelStartFrm.h"
#include "support/ZelKernelFixture.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Works with a bare product kernel, without the demo database, because the addresses depend only
// on the identity and the settings file.
class OrvaAddresses : public TZelKernelTest<TZelORVAKernel>
{
protected:
    // Holds the five addresses as one value, so a single comparison covers them all and a stray
    // change in one can't slip past a test of another.
    struct TAddresses
    {
        QString site, email, manual, channel, updates;
        bool operator==(const TAddresses &) const = default;
    };
    // Lets GoogleTest print both sets in readable form when a comparison fails.
    friend std::ostream &operator<<(std::ostream &out, const TAddresses &a)
    {
        return out << qPrintable(QStringList({a.site, a.email, a.manual, a.channel, a.updates}).join(u" | "));
    }
    TAddresses Read() const
    {
        return {kernel->Site(), kernel->Email, kernel->UserManual, kernel->TelegramChannel, kernel->SiteUpdates};
    }
};

} // namespace

TEST_F(OrvaAddresses, EachAddressIsTheSettingsOwnOrTheProductsDefault)
{
    struct TSetting
    {
        const char *section, *key, *value;
    };
    // A case without a file differs from one whose file lacks the addresses: the first has nothing
    // to read, the second reads a file and must still keep the defaults.
    struct TCase
    {
        const char *name;
        bool file;
        std::vector<TSetting> settings;
        TAddresses expected; // empty: the default
    };
    const std::vector<TCase> cases = {
        {"no settings file", false, {}, {}},
        {"other settings only", true, {{"Main", "Find", "вал"}}, {}},
        {"every address",
         true,
         {{"Main", "Site", "https://orva.plant.example"},
          {"Main", "Email", "it@plant.example"},
          {"Main", "UserManual", "https://orva.plant.example/руководство.pdf"},
          {"Main", "TelegramChannel", "https://t.plant.example/orva"},
          {"Updates", "SiteUpdates", "https://orva.plant.example/updates.txt"}},
         {"https://orva.plant.example", "it@plant.example", "https://orva.plant.example/руководство.pdf",
          "https://t.plant.example/orva", "https://orva.plant.example/updates.txt"}},
        // Names are found in any case, as every setting; an empty value is no address.
        {"one address, another empty",
         true,
         {{"main", "site", "https://orva.plant.example"}, {"Main", "Email", ""}},
         {"https://orva.plant.example", {}, {}, {}, {}}},
    };
    NewKernel();
    ZelOrvaSetIdentity(*kernel);
    // Taken right after the identity is set and before any settings are read, so these are the
    // pure defaults the cases fall back on.
    const TAddresses defaults = Read();
    EXPECT_EQ(defaults, (TAddresses{"https://zel-orva.example", "support@zel-orva.example",
                                    "https://zel-orva.example/manual", "https://zel-orva.example/channel",
                                    kernel->ProgramDir() + "Repository/updates.txt"}));
    kernel.reset();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        NewKernel();
        ZelOrvaSetIdentity(*kernel);
        // The cases share one settings path, so a file from the previous case would otherwise leak
        // into this one.
        QFile::remove(kernel->GetSettingsFileName());
        if (c.file) {
            TZelConfigFile config;
            for (const TSetting &s : c.settings)
                config.WriteString(QString::fromUtf8(s.section), QString::fromUtf8(s.key), QString::fromUtf8(s.value));
            // The folder may not exist yet, and the file can't be saved without it.
            ASSERT_TRUE(QDir().mkpath(kernel->GetRoamingDataDir()));
            config.SaveToFile(kernel->GetSettingsFileName());
        }
        kernel->PrepareStartForm(); // as the start does, before the settings are read
        kernel->InitSettings();
        EXPECT_EQ(kernel->GetErrorCount(), 0);
        TAddresses expected = c.expected;
        // Replaces each empty expected address by its default. In the last case only the site is
        // given, so it stays while the other four are filled in; the mail is among them although
        // the file has an entry for it, because that entry is empty.
        for (auto [value, byDefault] :
             {std::pair{&expected.site, defaults.site}, {&expected.email, defaults.email},
              {&expected.manual, defaults.manual}, {&expected.channel, defaults.channel},
              {&expected.updates, defaults.updates}})
            if (value->isEmpty())
                *value = byDefault;
        EXPECT_EQ(Read(), expected);
        // The start window, up before the settings are read, names the site and mail they give.
        EXPECT_EQ(kernel->StartForm()->Site(), expected.site);
        EXPECT_EQ(kernel->StartForm()->Email(), expected.email);
        // The caption carries the site in brackets at its end, so it too has to follow the
        // settings.
        EXPECT_TRUE(kernel->BuildCaption().endsWith(" (" + expected.site + ")"));
        // Each case ends its kernel here, so the next starts with nothing read.
        kernel.reset();
    }
}
