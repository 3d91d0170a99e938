// Query result sets: the rows a database query delivers, self-describing
// (column names and types) with values already in their column type's
// binary form, read through a cursor.  A result set owns everything in it
// and belongs to one thread at a time.
#pragma once

#include <tavrix/result_set.h>

#include <cstdint>
