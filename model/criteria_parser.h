// The criteria text language of the in-memory store: comparisons of a
// column with a value (x = 5, name = 'a b', 5 < x), joined by "and" and
// "or" (equal precedence, grouped from the right) and parentheses, parsed
// into a tree that the store binds to a table's columns and evaluates.
#pragma once

#include <tavrix/query.h>

#include <cstdint>
