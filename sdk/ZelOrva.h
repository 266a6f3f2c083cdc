/* Everything a plug-in library of orva is built against. Include this one header; it pulls in
 * the parts of the set, each of which stands on ZelOrvaBase.h alone.
 *
 * A plug-in is a shared library placed in the "Bin" or "Plugins" folder of the program folder
 * ("Bin" is loaded first, then each folder in name order). It exports its functions with
 * ZEL_ORVA_EXPORT, for instance
 *
 *     ZEL_ORVA_EXPORT uint8_t ZEL_STDCALL INITLIB(IZelOrvaPluginParam *param)
 *     {
 *         TZelVariant kind = ZelSdkVariantInt32(zpkRibbonCommand), objectKind = ZelSdkVariantInt32(zokObject);
 *         TZelVariant type = ZelSdkVariantText(u"PART"), proc = ZelSdkVariantText(u"ONACTION");
 *         TZelVariant action = ZelSdkVariantText(u"ActMyCommand"), group = ZelSdkVariantText(u"Мои команды");
 *         param->RegisterItem(&kind, &objectKind, &type, &proc, &action, &group);
 *         return 1;
 *     }
 *
 * and is best built with hidden visibility, so that only the exports are seen.
 *
 * The button of a ribbon command shows the picture "Images/24x24/<ActionName>.bmp" of the program
 * folder (ActMyCommand.bmp above): a 24 by 24 Windows bitmap whose top-left pixel gives the
 * transparent colour, shipped with the library and read when the program starts; without one
 * the button shows a placeholder. The command's caption is the button's hint.
 */
#ifndef ZEL_ORVA_H
#define ZEL_ORVA_H

#include "ZelOrvaBase.h"
#include "ZelOrvaPlugin.h"
#include "ZelOrvaApp.h"
#include "ZelOrvaWindows.h"
#include "ZelOrvaTree.h"
#include "ZelOrvaDatabase.h"
#include "ZelOrvaDoc.h"

#endif /* ZEL_ORVA_H */
