// Decimal text to numbers, their digit checks, and the owned copies of texts
// and byte runs that almost every module takes.  Copies are malloc'ed and
// the caller frees them.
#pragma once

#include <tavrix/log.h>

#include <cstddef>
#include <cstdint>

// A new copy of the text; none for no text or no memory.  The caller frees it.
char* CopyOrNull(const char* text);

// Longest name accepted for a table or a column.
inline constexpr size_t kMaxIdentifier = 63;
// Whether a name may reach SQL as it is: a letter or underscore, then
// letters, digits or underscores, at most 63 bytes.
bool IsSqlIdentifier(const char* name);
