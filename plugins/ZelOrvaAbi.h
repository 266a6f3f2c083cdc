#pragma once
// The program's view of the public plug-in headers: the plug-in interfaces as sdk/ declares
// them, with the foundation's helpers for variants and texts on top.
#include "foundation/ZelException.h"
#include "foundation/ZelInterfaces.h"
#include "foundation/ZelProgressBar.h"
#include "foundation/ZelRibbon.h"
#include "sdk/ZelOrvaApp.h"
#include "sdk/ZelOrvaDatabase.h"
#include "sdk/ZelOrvaDoc.h"
#include "sdk/ZelOrvaPlugin.h"
#include "sdk/ZelOrvaTree.h"
