#pragma once
// The host's view of the public plug-in headers: the base types come from the foundation (the
// same layout as the public base, see ZelOrvaBase.h), the plug-in interfaces from the public
// headers themselves, so that the program and its plug-ins compile against one declaration.
#include "foundation/ZelException.h"
#include "foundation/ZelInterfaces.h"
#include "foundation/ZelProgressBar.h"
#include "foundation/ZelRibbon.h"

#define ZEL_ORVA_HOST_ABI 1
#include "sdk/ZelOrvaApp.h"
#include "sdk/ZelOrvaDatabase.h"
#include "sdk/ZelOrvaDoc.h"
#include "sdk/ZelOrvaPlugin.h"
#include "sdk/ZelOrvaTree.h"

#include <QString>

// Variant arguments as the host reads them. A null argument or a value that does not convert
// raises (the call then fails).
QString ZelArgText(const TZelVariant *value);
int32_t ZelArgInt(const TZelVariant *value);
int64_t ZelArgInt64(const TZelVariant *value);
bool ZelArgBool(const TZelVariant *value);

// The general text of a number with "." as the decimal separator, whatever the user's settings:
// fifteen significant digits, an exponent as "E" with its sign only when negative ("1E-7").
QString ZelFloatText(double value);

// Out values: the previous content is not read; a null target raises.
void ZelPutText(TZelVariant *result, const QString &value);
void ZelPutInt(TZelVariant *result, int32_t value);
void ZelPutInt64(TZelVariant *result, int64_t value);
void ZelPutBool(TZelVariant *result, bool value);
// Hands out an interface with one reference for the caller (null stays null).
template <typename I>
void ZelPutInterface(I **result, I *object)
{
    if (!result)
        throw TZelException(QStringLiteral("Invalid pointer"));
    if (object)
        object->AddRef();
    *result = object;
}
