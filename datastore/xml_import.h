// Table data from XML: one element per row, named after its table, one
// attribute per column; nested elements are child rows that inherit their
// parents' keys, and keys may be written as symbols Table:Column:n that
// name one identifier for the whole import.
#pragma once

#include <tavrix/xml_import.h>

#include <cstdint>

#include "hash_table.h"

struct _xmlDoc;
struct _xmlNode;
