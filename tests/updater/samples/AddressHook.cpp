// A local update hook that points the update description at the address in the environment
// variable ZEL_TEST_SITE_UPDATES (a test's local web server).
#include "kernel/ZelAppKernel.h"

#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) void ZEL_STDCALL ONKERNELLOADUPDINIT(IZelUpdateSource *source)
{
    const char *address = std::getenv("ZEL_TEST_SITE_UPDATES");
    if (!address)
        return;
    std::u16string text(address, address + std::char_traits<char>::length(address)); // ASCII
    const TZelText changed{text.data(), int32_t(text.size()), nullptr};
    source->SetSiteUpdates(&changed);
}
