/* The base types and helpers as a C plug-in uses them. */
#include "ZelOrva.h"

int32_t SampleCVariants(void)
{
    static const char16_t text[] = {'a', 'b', 'c', 0};
    TZelVariant v = ZelSdkVariantText(text);
    int32_t length = v.Text.Length;
    ZelSdkVariantClear(&v); /* borrowed: nothing to free */
    v = ZelSdkVariantInt64(5);
    return length * 10 + (int32_t)v.Int64 + (v.Type == zvInt64 ? 100 : 0) + (zpkRibbonCommand == 2 ? 1000 : 0);
}
