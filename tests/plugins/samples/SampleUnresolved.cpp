// A plug-in whose "INITLIB" calls a function nothing defines, as one built on a system that had
// it and run on one that has it no more. Loaded with lazy binding it would end the host at the call.
#include "ZelOrva.h"

extern "C" int32_t ZelSampleFunctionNothingDefines(void);

ZEL_ORVA_EXPORT uint8_t ZEL_STDCALL INITLIB(IZelOrvaPluginParam *)
{
    return ZelSampleFunctionNothingDefines() != 0;
}
