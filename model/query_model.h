// The select query model: a SelectQuery with its columns, tables, joins,
// criteria, grouping, sorting and row range, assembled by small builders.
// Every part lives in the memory pool the query owns, so freeing the query
// frees everything built into it.  A query belongs to one thread at a time.
#pragma once

#include <tavrix/query.h>

#include <cstdint>

#include "../runtime/vector.h"
#include "mempool.h"

// The name tables, indexed by the codes above and by the operator codes of
// the criteria parser (kOperator...).
extern const char* const kFunctionNames[7];
extern const char* const kOperatorNames[11];
extern const char* const kJoinTypeNames[2];
