// The library's date and time values (columns of the date types), their
// fixed text forms, conversion from text, the current time, calendar
// arithmetic and comparison; and an older group over broken-down times and
// date-and-time octet strings.  Values are calendar fields without a zone.
#pragma once

#include <tavrix/datetime.h>

#include <cstdint>
#include <ctime>
