// Column data types and values: the closed set of 23 type codes, the binary
// form of a value of each (a malloc'ed buffer with one NUL after its
// length; an absent buffer is the SQL NULL), the names a data dictionary may
// use for them, and the conversions between text and values shared by the
// store, the providers and the statement generators.
#pragma once

#include <tavrix/values.h>

#include <cstdint>
#include <string>

#include "../runtime/datetime.h"

struct MemPool;

// A date (type 16), time (17) or date-time (18) text, as the engines and the
// data files write them ("2024-03-05", "09:07:02", "2024-03-05 09:07:02"),
// packed into out[11]; numbers the text lacks count as 0.  False for another
// type.
bool DateTextToValue(const char* text, uint8_t type, char* out);
// The same conversion without allocating: *bytes points at the value (the
// text itself, or scratch for the fixed-width types) and *length is its
// length.  False where ConvertStringToValue gives none for the input.
inline constexpr int32_t kValueScratchSize = 16;
bool ConvertStringToValueBytes(const char* text, int32_t* length, uint8_t type,
                               char scratch[kValueScratchSize], const char** bytes);
// The same text appended to out, without allocating a copy; false (out
// unchanged) where ConvertValueToString gives none.
bool AppendValueText(const char* value, int32_t length, uint8_t type, std::string* out);
// Whether a text value of the given length holds a NUL byte before its end
// that is followed by more text: such a value cannot be written as SQL text
// without being cut.  NULs that only pad its end are not text.
bool HasInnerNul(const char* value, int32_t length);
// The text a save's parameter carries for a value of a column of its type:
// AppendValueText, but a date column's value gives its date alone and a
// time column's its time alone (a value made from a full date-time text
// carries both, which engines refuse for such a column).
bool AppendSqlValueText(const char* value, int32_t length, uint8_t type, std::string* out);

// A column's text as the engines send it (booleans as 1 or 0, dates as
// "2024-03-05 09:07:02") in the binary form of the type, without
// allocating: *bytes points at the value (the text, or scratch) and *length
// is its length.  False when the text does not convert.
bool ConvertEngineTextToValueBytes(const char* text, int32_t* length, uint8_t type,
                                   char scratch[kValueScratchSize], const char** bytes);
// An integer an engine delivered as a number (signed, or unsigned when
// isUnsigned), in the binary form of integer type `type` in scratch, as
// ConvertEngineTextToValueBytes gives its decimal text.  False (logged as
// for the text) when the type cannot hold it.
bool EngineIntegerToValueBytes(uint64_t raw, bool isUnsigned, uint8_t type,
                               char scratch[kValueScratchSize], int32_t* length);
// A date (type 16), time (17) or date-time (18) from its parts, packed into
// out[11]: the packing DateTextToValue gives the parts it scans.  False for
// another type.
bool DatePartsToValue(int year, int month, int day, int hour, int minute, int second, uint8_t type,
                      char* out);

// A value in the form the table listings print it ("%d", "%f", the date
// texts, "NULL" for none), followed by a tab, appended to out.
void AppendTableListingValue(std::string* out, const char* value, int32_t length, uint8_t type);
// A value in the form the data-object listing prints it, appended to out.
void PrintRowUnitValue(const char* value, int32_t length, uint8_t type, std::string* out);
// The accepted data-dictionary type name nearest to a name (fewest edits,
// case ignored), for the hint of an unknown name.  Static text.
const char* NearestDataTypeName(const char* name);

// Whether a text of the data dictionary (a default or an allowed value)
// converts to the type without becoming another value: a whole number in
// the type's range, a number, a decimal, true or false, a date, time or
// date-time in the form the files write them; texts always do.  The strict
// conversion would turn "zero" into 0 for a number column.
bool TextKeepsItsValue(const char* text, uint8_t type);
