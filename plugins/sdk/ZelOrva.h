/* Everything a plug-in library of orva is built against. Include this one header; it pulls in
 * the parts of the set, each of which stands on ZelOrvaBase.h alone.
 */
#ifndef ZEL_ORVA_H
#define ZEL_ORVA_H

#include "ZelOrvaBase.h"
#include "ZelOrvaPlugin.h"
#include "ZelOrvaApp.h"
#include "ZelOrvaWindows.h"
#include "ZelOrvaTree.h"
#include "ZelOrvaDatabase.h"

#endif /* ZEL_ORVA_H */
