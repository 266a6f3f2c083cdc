// A local update hook: appends "/hooked" to the update description address it is given.
#include "kernel/ZelAppKernel.h"

#include <string>

extern "C" __attribute__((visibility("default"))) void ZEL_STDCALL ONKERNELLOADUPDINIT(IZelUpdateSource *source)
{
    TZelText address{};
    if (source->GetSiteUpdates(&address) != ZEL_S_OK)
        return;
    std::u16string text(address.Data ? address.Data : u"", address.Length);
    if (address.Dispose)
        address.Dispose(&address);
    text += u"/hooked";
    const TZelText changed{text.data(), int32_t(text.size()), nullptr};
    source->SetSiteUpdates(&changed);
}
