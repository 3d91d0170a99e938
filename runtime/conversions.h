// Text and byte primitives (absent-safe copies, lengths, comparisons,
// substring search) used by the store and the database layer, and a toolkit
// of conversions between numbers, object identifiers (dotted sub-identifier
// lists), IPv4 addresses, 64-bit counters and hexadecimal octets.  Texts
// handed out are malloc'ed and the caller frees them.
#pragma once

#include <tavrix/text.h>

#include <cstddef>
#include <cstdint>
