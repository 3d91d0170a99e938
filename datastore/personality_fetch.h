// Retrieval of personalities: a whole business entity fetched as one data
// object by personality name, by a row of the dominant table, or by
// criteria, and the deep retrieval through the index table.
#pragma once

#include <tavrix/personality.h>

#include "../model/query_model.h"
#include "../runtime/vector.h"
#include "data_object.h"
