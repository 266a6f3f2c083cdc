#pragma once
// The item descriptor handed to plug-ins is the data layer's; the host uses it as it is.
#include "data/ZelOrvaItem.h"
#include "plugins/ZelOrvaAbi.h"
