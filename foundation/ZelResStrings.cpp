// The texts are inline constants of the header; this unit lets the library compile the header on its own.
#include "foundation/ZelResStrings.h"
