// Includes one header from below (allowed) and one from above (caught).
#include "platform/p.h"
#include "sqlite/s.h"
