// The library's life cycle: the library root, under which data files not
// found beside the working directory are looked for ("<root>/data/<file>")
// and the library's log is kept; start-up from the data files and
// shut-down.
#pragma once

#include <tavrix/startup.h>
