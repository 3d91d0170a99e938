/**
@file
@brief Date and time values.

Date and time values: calendar fields without a zone, their fixed text
forms, conversion from text, the current time, calendar arithmetic and
comparison; and an older group over broken-down times and date-and-time
octet strings.
*/
#ifndef TAVRIX_DATETIME_H
#define TAVRIX_DATETIME_H

#include <time.h>

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

struct KesDate {
  uint16_t year;
  uint8_t month;
  uint8_t day;
};

struct KesTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

/// Owns its two parts; free it with FreeKesDateTime.
struct KesDateTime {
  KesDate* date;
  KesTime* time;
  uint8_t reserved1;
  uint8_t reserved2;
  uint8_t reserved3;
};

typedef uint8_t DateTimeUnit;
enum {
  kNanoseconds = 1,
  kMicroseconds = 2,
  kMilliseconds = 3,
  kSeconds = 4,
  kMinutes = 5,
  kHours = 6,
  kDays = 7,
  kWeeks = 8,
  kMonths = 9,
};

TAVRIX_API KesDate* CreateKesDate(int year, int month, int day);
TAVRIX_API KesTime* CreateKesTime(int hour, int minute, int second);
TAVRIX_API KesDateTime* CreateKesDateTime(int year, int month, int day, int hour, int minute,
                                          int second);
TAVRIX_API void FreeKesDateTime(KesDateTime* value);

TAVRIX_API char* ConvertKesDateToString(const KesDate* date);
TAVRIX_API char* ConvertKesTimeToString(const KesTime* time);
TAVRIX_API char* ConvertKesDateTimeToString(const KesDateTime* value);

TAVRIX_API KesDateTime* ConvertStringToKesDateTime(const char* text);
TAVRIX_API KesDateTime* ConvertStringToKesGenDateTime(const char* text);
/// A KesDateTime, a KesDate or a KesTime, by the form of the text.
TAVRIX_API void* ConvertStringToKesDateOrTime(const char* text);

TAVRIX_API KesDateTime* GetCurrentKesDateTime(void);
TAVRIX_API char* GetCurrentDateTimeString(void);
TAVRIX_API uint32_t GetCurrentTimeInSeconds(void);

/// Calendar arithmetic in place, without daylight-saving shifts.
TAVRIX_API KesDateTime* AddToKesDateTime(KesDateTime* value, uint32_t amount, uint8_t unit);
TAVRIX_API KesDateTime* SubtractFromKesDateTime(KesDateTime* value, uint32_t amount, uint8_t unit);
TAVRIX_API bool IsKesDateTimeLater(const KesDateTime* a, const KesDateTime* b);

/// strptime in the C locale: the position after the parsed text, or none.
TAVRIX_API const char* ParseTimeText(const char* text, const char* format, struct tm* parts);

TAVRIX_API int CompareTime(const struct tm* a, const struct tm* b);
TAVRIX_API int ParseMonth(const char* text);
TAVRIX_API struct tm* ParseDateTime(const char* text);
TAVRIX_API char* ConvertToStringFromDateTime(const uint8_t* octets, int32_t* length);
TAVRIX_API uint8_t* ConvertToDateTimeFromString(const char* text, int32_t* length);

TAVRIX_END_DECLS

#endif /* TAVRIX_DATETIME_H */
