// Saving data objects: every change of an object, a collection or a unit
// written in one transaction per data source, in foreign-key order, with
// the personalities' index tables kept in the same transaction.
#pragma once

#include <tavrix/data_object.h>

#include "../model/mempool.h"
#include "../runtime/vector.h"
#include "data_object.h"
