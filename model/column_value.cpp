// Column types, values and the conversions between text and values.
#include "model/column_value.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "model/mempool.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// One row of the type table: the canonical name GetDataTypeName returns and up to three spellings
// that GetDataTypeFromName and NearestDataTypeName match against; slots an initializer leaves out
// are null and both lookups skip them.
struct TypeEntry {
  const char* name;
  // Names a data dictionary may use for the code, compared without case.
  const char* accepted[3];
};

// Indexed by type code, so the rows must stay in code order. Row 15, the varchar code, answers to
// "CHAR" and "NCHAR", while "KES_SQL_CHAR" names code 14. A canonical name that is not among its
// row's spellings, as in rows 7 and 15, is not matched by GetDataTypeFromName.
const TypeEntry kTypes[kKesSqlTypeCount] = {
    {"KES_SQL_NOT_SUPPORTED_TYPE", {"KES_SQL_NOT_SUPPORTED_TYPE"}},
    {"KES_SQL_TINYINT", {"KES_SQL_TINYINT"}},
    {"KES_SQL_UNSIGNED_TINYINT", {"KES_SQL_UNSIGNED_TINYINT"}},
    {"KES_SQL_SMALLINT", {"KES_SQL_SMALLINT"}},
    {"KES_SQL_UNSIGNED_SMALLINT", {"KES_SQL_UNSIGNED_SMALLINT"}},
    {"KES_SQL_INT", {"KES_SQL_INT", "INTEGER", "LONG"}},
    {"KES_SQL_UNSIGNED_INT", {"KES_SQL_UNSIGNED_INT"}},
    {"KES_SQL_BIGINT", {"BIGINT"}},
    {"KES_SQL_UNSIGNED_LONG_INT", {"KES_SQL_UNSIGNED_LONG_INT"}},
    {"KES_SQL_FLOAT", {"KES_SQL_FLOAT", "FLOAT"}},
    {"KES_SQL_DOUBLE", {"KES_SQL_DOUBLE"}},
    {"KES_SQL_REAL", {"KES_SQL_REAL"}},
    {"KES_SQL_DECIMAL", {"KES_SQL_DECIMAL"}},
    {"KES_SQL_NUMERIC", {"KES_SQL_NUMERIC"}},
    {"KES_SQL_CHAR", {"KES_SQL_CHAR"}},
    {"KES_SQL_VARCHAR", {"CHAR", "NCHAR"}},
    {"KES_SQL_DATE", {"KES_SQL_DATE", "DATE"}},
    {"KES_SQL_TIME", {"KES_SQL_TIME", "TIME"}},
    {"KES_SQL_DATETIME", {"KES_SQL_DATETIME", "DATETIME", "TIMESTAMP"}},
    {"KES_SQL_BOOLEAN", {"BOOLEAN"}},
    {"KES_SQL_BLOB", {"KES_SQL_BLOB", "BLOB"}},
    {"KES_SQL_CLOB", {"KES_SQL_CLOB", "CLOB"}},
    {"KES_SQL_TEXT", {"KES_SQL_TEXT", "TEXT"}},
};

// Widths of the fixed-width codes 1 to 11 (0 elsewhere).
int32_t FixedWidth(uint8_t type) {
  // Indexed by code: codes 1 to 8 are the integer widths in signed and unsigned pairs, 9 and 11
  // are 4 bytes and 10 is 8. Code 0 and any code above KES_SQL_REAL give 0, which callers read as
  // not fixed-width.
  static const int32_t kWidths[12] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4};
  return type <= KES_SQL_REAL ? kWidths[type] : 0;
}

// Only the four signed integer codes; ReadInteger sign-extends and MagnitudeFits admits negatives
// for just these.
bool IsSigned(uint8_t type) {
  return type == KES_SQL_TINYINT || type == KES_SQL_SMALLINT || type == KES_SQL_INT ||
         type == KES_SQL_BIGINT;
}

// Compares against the ASCII digit range directly, so the result depends neither on the locale nor
// on whether char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number of the magnitude and sign lies within [min, max] of an
// integer type of the width.
bool MagnitudeFits(uint64_t magnitude, bool negative, bool isSigned, int32_t width) {
  const int bits = width * 8;
  // Signed range of the width: for width 1 the limit is 128, so a negative magnitude up to 128
  // (that is, -128) and a positive one up to 127 fit.
  if (isSigned) {
    const uint64_t limit = uint64_t{1} << (bits - 1);  // |min|; max is limit - 1
    return negative ? magnitude <= limit : magnitude < limit;
  }
  // 64 bits is handled apart because shifting a 64-bit value by 64 is undefined. For width 2 the
  // maximum is 65535, and the only negative accepted is minus zero.
  const uint64_t max = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  return magnitude <= max && (!negative || magnitude == 0);
}

// Strict decimal integer: optional sign, then digits only; anything else is
// 0.  *fits tells whether the number is within [min, max] of the target
// type (a number beyond it is never wrapped into the value).
uint64_t ParseStrictInteger(const char* text, bool isSigned, int32_t width, bool* fits) {
  const char* p = text;
  bool negative = false;
  // Consumes one leading sign. An empty text or a lone sign has no digits, so the loop does not
  // run and the result is 0 with *fits true, since magnitude 0 fits every type.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t value = 0;
  bool overflow = false;
  for (; *p; ++p) {
    // Returns with *fits set true, so the caller stores 0 for such text rather than refusing it.
    if (!IsDigit(*p)) {
      *fits = true;
      return 0;
    }
    const auto digit = static_cast<uint64_t>(*p - '0');
    // value * 10 + digit exceeds UINT64_MAX exactly when value > (UINT64_MAX - digit) / 10. The
    // value still wraps on the next line, but the flag makes *fits false, so the wrapped number is
    // never stored.
    if (value > (UINT64_MAX - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  *fits = !overflow && MagnitudeFits(value, negative, isSigned, width);
  // Two's-complement negation: "-1" turns magnitude 1 into 0xFFFFFFFFFFFFFFFF, whose low width
  // bytes are the stored value.
  return negative ? ~value + 1 : value;
}

// Strict decimal number: optional sign, digits with an optional '.', and an
// optional exponent (e or E, a sign, digits), the forms every engine sends;
// anything else is 0.  False for a number beyond the range of a double.
bool ParseStrictFraction(const char* text, double* out) {
  *out = 0.0;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // start is placed past the sign because from_chars accepts no leading '+'; the sign is put back
  // on the result.
  const char* start = p;
  bool point = false;
  bool digits = false;
  // The mantissa may hold digits and at most one '.'. A second '.' or any other character yields 0
  // with success.
  for (; *p && *p != 'e' && *p != 'E'; ++p) {
    if (IsDigit(*p)) {
      digits = true;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      return true;
    }
  }
  // Text of only a sign or a '.' has no digits and is 0.
  if (!digits) return true;
  // An exponent needs at least one digit after its optional sign and must end the text, so "1e"
  // and "1e5x" are 0.
  if (*p) {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (!IsDigit(*e)) return true;
    while (IsDigit(*e)) ++e;
    if (*e) return true;
    p = e;
  }
  double value = 0.0;
  const auto parsed = std::from_chars(start, p, value, std::chars_format::general);
  // from_chars must consume exactly the span checked above; a shorter parse leaves 0.
  if (parsed.ptr != p) return true;
  // Any error from from_chars, such as result_out_of_range for "1e400", fails the call, and the
  // caller then refuses the text.
  if (parsed.ec != std::errc()) return false;
  *out = negative ? -value : value;
  return true;
}

// The text of a floating value: "%f" where that text reads back as the
// same number (ordinary values keep their familiar text), else the shortest
// text that does, so that no digit is lost.  Numbers of 1e15 and more take
// the shortest text too: their "%f" text is hundreds of digits long, which
// MariaDB reads as a decimal capped at 65 digits.
void FloatingText(double value, bool single, std::string* out) {
  // Large enough for the fixed text of any finite double: DBL_MAX has 309 integer digits, plus the
  // point and six decimals.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  double back = 0.0;
  std::from_chars(buf, r.ptr, back, std::chars_format::fixed);
  // For single precision both sides are narrowed to float before comparing. For example, 1e-7
  // prints as "0.000000", reads back as 0 and so takes the shortest form "1e-07".
  const bool exact = single ? static_cast<float>(back) == static_cast<float>(value) : back == value;
  if (!exact || std::fabs(value) >= 1e15) {
    // Shortest round-trip form. The float overload is used for single precision so that the text
    // carries the float's digits, not those of its double widening.
    r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
               : std::to_chars(buf, buf + sizeof buf, value);
  }
  out->assign(buf, r.ptr);
}

// A heap copy of length bytes made through AllocateAndCopyBytes, or null when that call reports
// anything but success.
char* NewValue(const void* bytes, int32_t length) {
  char* out = nullptr;
  if (AllocateAndCopyBytes(&out, static_cast<const char*>(bytes), length) != kResultSuccess) {
    return nullptr;
  }
  return out;
}

// The first width bytes of a value into bytes; those past the given length
// stay zero instead of being read past the buffer.
void CopyFixedBytes(const char* value, int32_t length, int32_t width, unsigned char* bytes) {
  // Clamps the copy to [0, width]: a 2-byte buffer read as a 4-byte integer fills bytes 0 and 1
  // and leaves bytes 2 and 3 zero; a negative length copies nothing.
  const int32_t available = length < width ? (length > 0 ? length : 0) : width;
  memcpy(bytes, value, static_cast<size_t>(available));
}

// The integer of a fixed-width value, sign- or zero-extended.
uint64_t ReadInteger(const char* value, int32_t length, uint8_t type) {
  const int32_t width = FixedWidth(type);
  unsigned char bytes[8] = {};
  CopyFixedBytes(value, length, width, bytes);
  uint64_t v = 0;
  // Little-endian assembly: the smallint bytes {0x34, 0x12} give 0x1234.
  for (int32_t i = width - 1; i >= 0; --i) v = (v << 8) | bytes[i];
  // Sign extension for signed widths under 8: a tinyint byte 0xFF becomes all ones, which reads as
  // -1 once cast to int64_t. 8-byte values need none.
  if (IsSigned(type) && width < 8 && (bytes[width - 1] & 0x80)) v |= ~uint64_t{0} << (width * 8);
  return v;
}

double ReadFloat(const char* value, int32_t length, uint8_t type) {
  const int32_t width = FixedWidth(type);
  unsigned char bytes[8] = {};
  CopyFixedBytes(value, length, width, bytes);
  // Width 4 covers the float and real codes; any other width is read as an 8-byte double.
  if (width == 4) {
    float f;
    memcpy(&f, bytes, 4);
    return f;
  }
  double d;
  memcpy(&d, bytes, 8);
  return d;
}

// The text of a value of types 1 to 15 and 19 ("%f" for the floating
// types, the text up to its first NUL for the text types), appended to out.
// False for the types it does not cover.
bool ScalarText(const char* value, int32_t length, uint8_t type, std::string* out) {
  char buf[400];
  switch (type) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
    case KES_SQL_BIGINT: {
      const auto r = std::to_chars(buf, buf + sizeof buf,
                                   static_cast<int64_t>(ReadInteger(value, length, type)));
      out->assign(buf, r.ptr);
      return true;
    }
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT:
    case KES_SQL_UNSIGNED_LONG_INT: {
      const auto r = std::to_chars(buf, buf + sizeof buf, ReadInteger(value, length, type));
      out->assign(buf, r.ptr);
      return true;
    }
    case KES_SQL_FLOAT:
    case KES_SQL_DOUBLE:
    case KES_SQL_REAL:
      // Without depending on the process's locale.
      FloatingText(ReadFloat(value, length, type), FixedWidth(type) == 4, out);
      return true;
    case KES_SQL_DECIMAL:
    case KES_SQL_NUMERIC:
    case KES_SQL_CHAR:
    case KES_SQL_VARCHAR:
      // Decimal, numeric and both char codes are stored as text. One with a nonzero byte after a
      // NUL is refused rather than written cut short; trailing NULs simply end the text.
      if (HasInnerNul(value, length)) {
        LogError("A text value holding a NUL byte cannot be written whole; it is refused\n");
        return false;
      }
      out->assign(value, strnlen(value, static_cast<size_t>(length > 0 ? length : 0)));
      return true;
    case KES_SQL_BOOLEAN:
      // Written as a quoted SQL literal. Only a first byte of exactly 1 is true, so a byte of 2 or
      // an empty value gives 'f'.
      out->assign(length > 0 && value[0] == 1 ? "'t'" : "'f'");
      return true;
    default:
      return false;
  }
}

}  // namespace

// True when a nonzero byte follows the first NUL within length: "ab\0\0" with length 4 is false
// and "ab\0c" is true. A length of 0 or less is always false.
bool HasInnerNul(const char* value, int32_t length) {
  if (length <= 0) return false;
  const size_t n = static_cast<size_t>(length);
  const size_t first = strnlen(value, n);
  for (size_t i = first; i < n; ++i) {
    if (value[i] != '\0') return true;
  }
  return false;
}

uint64_t ReadIntegerValue(const char* value, int32_t length, uint8_t type) {
  // Only codes 1 to 8 are read. A null value or any other code gives 0, which cannot be told apart
  // from a stored zero.
  if (!value || type < KES_SQL_TINYINT || type > KES_SQL_UNSIGNED_LONG_INT) return 0;
  return ReadInteger(value, length, type);
}

// Packed layout: bytes 0-1 hold the year, low byte first; bytes 2 and 3 the month and day; bytes 4
// to 6 the hour, minute and second; byte 7 the flags naming the halves present. The remaining
// bytes up to kDateValueSize stay zero. A null value packs to all zeros, which UnpackDateValue
// reads as no value.
void PackDateValue(const KesDateTime* value, char* out) {
  memset(out, 0, kDateValueSize);
  if (!value) return;
  uint8_t parts = 0;
  if (value->date) {
    out[0] = static_cast<char>(value->date->year & 0xFF);
    // Only 16 bits of the year are kept: year 300 stores 0x2C, then 0x01.
    out[1] = static_cast<char>(value->date->year >> 8);
    out[2] = static_cast<char>(value->date->month);
    out[3] = static_cast<char>(value->date->day);
    parts |= kDateValueHasDate;
  }
  if (value->time) {
    out[4] = static_cast<char>(value->time->hour);
    out[5] = static_cast<char>(value->time->minute);
    out[6] = static_cast<char>(value->time->second);
    parts |= kDateValueHasTime;
  }
  out[7] = static_cast<char>(parts);
}

KesDateTime* UnpackDateValue(const char* value, int32_t length) {
  return NoThrow<KesDateTime*>("UnpackDateValue", nullptr, [&]() -> KesDateTime* {
    // Null for a value shorter than kDateValueSize, for a flag byte naming neither half, or when
    // an allocation fails. The caller frees a result with FreeKesDateTime.
    if (!value || length < kDateValueSize) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(value);
    const uint8_t parts = b[7];
    if (!(parts & (kDateValueHasDate | kDateValueHasTime))) return nullptr;
    auto* result = static_cast<KesDateTime*>(calloc(1, sizeof(KesDateTime)));
    if (!result) return nullptr;
    if (parts & kDateValueHasDate) {
      result->date = CreateKesDate(b[0] | (b[1] << 8), b[2], b[3]);
      // When a half cannot be built, the partly built record is freed whole, so no half-filled
      // result is returned.
      if (!result->date) {
        FreeKesDateTime(result);
        return nullptr;
      }
    }
    if (parts & kDateValueHasTime) {
      result->time = CreateKesTime(b[4], b[5], b[6]);
      if (!result->time) {
        FreeKesDateTime(result);
        return nullptr;
      }
    }
    return result;
  });
}

const char* GetDataTypeName(uint8_t type) {
  // Looks the code up in kTypes; null for a code at or past kKesSqlTypeCount.
  return type < kKesSqlTypeCount ? kTypes[type].name : nullptr;
}

const char* NearestDataTypeName(const char* name) {
  // The accepted name with the fewest edits (case ignored) from the given one.
  const auto distance = [](const std::string& a, const std::string& b) {
    // Levenshtein distance kept in one row. diagonal holds the previous row's value at j-1 before
    // it is overwritten, and each cell takes the cheapest of deletion, insertion or substitution.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        const size_t above = row[j];
        const bool same = tolower(static_cast<unsigned char>(a[i - 1])) ==
                          tolower(static_cast<unsigned char>(b[j - 1]));
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[b.size()];
  };
  const char* best = nullptr;
  size_t bestDistance = SIZE_MAX;
  // A null name is measured as the empty string, so the distance is each spelling's length and the
  // shortest spelling found first wins.
  const std::string given = name ? name : "";
  // Code 0 is skipped, so the unsupported type is never suggested. On ties the first spelling in
  // table order is kept, because only a strictly smaller distance replaces best.
  for (uint8_t code = 1; code < kKesSqlTypeCount; ++code) {
    for (const char* accepted : kTypes[code].accepted) {
      if (!accepted) continue;
      size_t d = distance(given, accepted);
      // A name the given one begins (INT for INTEGER) is a near miss whatever its length.
      if (!given.empty() &&
          CompareStringNoCaseN(accepted, given.c_str(), static_cast<int32_t>(given.size())) == 0) {
        // CompareStringNoCaseN compares the first given.size() characters, that is, whether the
        // accepted spelling starts with the given text; such a spelling counts as at most one edit
        // away.
        d = std::min<size_t>(d, 1);
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = accepted;
      }
    }
  }
  return best ? best : "";
}

uint8_t GetDataTypeFromName(const char* name) {
  // Exact match, case ignored, over every row including code 0; the first match in table order
  // wins. A null or unknown name gives code 0.
  return NoThrow<uint8_t>("GetDataTypeFromName", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside GetDataTypeFromName() @@@@@ \n");
    if (!name) return KES_SQL_NOT_SUPPORTED_TYPE;
    for (uint8_t code = 0; code < kKesSqlTypeCount; ++code) {
      for (const char* accepted : kTypes[code].accepted) {
        if (accepted && CompareStringNoCase(accepted, name) == 0) return code;
      }
    }
    return KES_SQL_NOT_SUPPORTED_TYPE;
  });
}

bool ConvertStringToValueBytes(const char* text, int32_t* length, uint8_t type,
                               char scratch[kValueScratchSize], const char** bytes) {
  // On success *bytes points into text for the pass-through and text codes, or into scratch for
  // numbers, dates and booleans, so scratch must outlive every use of *bytes. *length is then the
  // byte count.
  return NoThrow<bool>("ConvertStringToValueBytes", false, [&]() -> bool {
    if (!text || !length || !scratch || !bytes) return false;
    switch (type) {
      case KES_SQL_NOT_SUPPORTED_TYPE:
      case KES_SQL_DECIMAL:
      case KES_SQL_NUMERIC:
      case KES_SQL_BLOB:
      case KES_SQL_CLOB:
        // Pass-through codes keep the caller's *length as the byte count; a negative one is
        // refused.
        if (*length < 0) return false;
        *bytes = text;
        return true;
      case KES_SQL_TINYINT:
      case KES_SQL_UNSIGNED_TINYINT:
      case KES_SQL_SMALLINT:
      case KES_SQL_UNSIGNED_SMALLINT:
      case KES_SQL_INT:
      case KES_SQL_UNSIGNED_INT:
      case KES_SQL_BIGINT:
      case KES_SQL_UNSIGNED_LONG_INT: {
        bool fits = true;
        // "300" for tinyint parses but does not fit one byte, so it is refused; text holding a
        // non-digit passes as 0.
        const uint64_t v = ParseStrictInteger(text, IsSigned(type), FixedWidth(type), &fits);
        if (!fits) {
          LogError("The number %s does not fit the column type %s\n", text, GetDataTypeName(type));
          return false;
        }
        // All 8 bytes are written little-endian, but only width of them count: "-2" as a smallint
        // stores 0xFE 0xFF.
        for (int i = 0; i < 8; ++i) scratch[i] = static_cast<char>(v >> (8 * i));
        *length = FixedWidth(type);
        *bytes = scratch;
        return true;
      }
      case KES_SQL_FLOAT:
      case KES_SQL_REAL: {
        double d = 0.0;
        // Beyond FLT_MAX, narrowing to float would give infinity, so such text is refused. A false
        // from ParseStrictFraction means beyond the range of a double.
        if (!ParseStrictFraction(text, &d) || std::fabs(d) > FLT_MAX) {
          LogError("The number %s does not fit the column type %s\n", text, GetDataTypeName(type));
          return false;
        }
        const float f = static_cast<float>(d);
        memcpy(scratch, &f, 4);
        *length = 4;
        *bytes = scratch;
        return true;
      }
      case KES_SQL_DOUBLE: {
        double d = 0.0;
        if (!ParseStrictFraction(text, &d)) {
          LogError("The number %s does not fit the column type %s\n", text, GetDataTypeName(type));
          return false;
        }
        memcpy(scratch, &d, 8);
        *length = 8;
        *bytes = scratch;
        return true;
      }
      case KES_SQL_CHAR:
      case KES_SQL_VARCHAR:
      case KES_SQL_TEXT: {
        const size_t n = strlen(text);
        // The length excludes the terminating NUL and ignores the caller's *length; the cap keeps
        // length + 1 within int32_t.
        if (n > INT32_MAX - 1) return false;
        *length = static_cast<int32_t>(n);
        *bytes = text;
        return true;
      }
      case KES_SQL_DATE:
      case KES_SQL_TIME:
      case KES_SQL_DATETIME: {
        // The text is parsed into parts, packed into scratch, and the parts are freed at once;
        // text that does not parse is refused.
        KesDateTime* parsed = ConvertStringToKesDateTime(text);
        if (!parsed) return false;
        PackDateValue(parsed, scratch);
        FreeKesDateTime(parsed);
        *length = kDateValueSize;
        *bytes = scratch;
        return true;
      }
      case KES_SQL_BOOLEAN: {
        // Accepts only the words TRUE and FALSE, in any case; "1", "0" and "yes" are refused here.
        if (CompareStringNoCase(text, "TRUE") == 0) {
          scratch[0] = 1;
        } else if (CompareStringNoCase(text, "FALSE") == 0) {
          scratch[0] = 0;
        } else {
          return false;
        }
        *length = 1;
        *bytes = scratch;
        return true;
      }
      default:
        return false;
    }
  });
}

char* ConvertStringToValue(const char* text, int32_t* length, uint8_t type) {
  return NoThrow<char*>("ConvertStringToValue", nullptr, [&]() -> char* {
    LogTrace("\n\t@@@@@ Inside ConvertStringToValue() @@@@@ \n");
    char scratch[kValueScratchSize];
    const char* bytes = nullptr;
    // The caller's *length is passed in because the pass-through codes use it as the byte count.
    // It is overwritten only after the copy exists.
    int32_t converted = length ? *length : 0;
    if (!ConvertStringToValueBytes(text, &converted, type, scratch, &bytes)) return nullptr;
    // The copy is needed because bytes may point at scratch on this stack frame.
    char* out = NewValue(bytes, converted);
    if (out) *length = converted;
    return out;
  });
}

bool AppendValueText(const char* value, int32_t length, uint8_t type, std::string* out) {
  return NoThrow<bool>("AppendValueText", false, [&]() -> bool {
    // A null value is written as the SQL word NULL, not treated as a failure.
    if (!value) {
      out->append("NULL");
      return true;
    }
    if (type == KES_SQL_DATE || type == KES_SQL_TIME || type == KES_SQL_DATETIME) {
      // Dates are rendered through the parts record and its text form; the text from
      // ConvertKesDateTimeToString is freed after appending.
      KesDateTime* parts = UnpackDateValue(value, length);
      char* text = ConvertKesDateTimeToString(parts);
      FreeKesDateTime(parts);
      if (!text) return false;
      out->append(text);
      free(text);
      return true;
    }
    if (type == KES_SQL_BLOB || type == KES_SQL_CLOB || type == KES_SQL_TEXT) {
      // Blobs skip the inner-NUL check, but like clob and text values they are appended only up to
      // their first NUL within length.
      if (type != KES_SQL_BLOB && HasInnerNul(value, length)) {
        LogError("A text value holding a NUL byte cannot be written whole; it is refused\n");
        return false;
      }
      out->append(value, strnlen(value, static_cast<size_t>(length > 0 ? length : 0)));
      return true;
    }
    // Other codes are rendered into a temporary first, so a refusal leaves out unchanged.
    std::string text;
    if (!ScalarText(value, length, type, &text)) return false;
    out->append(text);
    return true;
  });
}

bool AppendSqlValueText(const char* value, int32_t length, uint8_t type, std::string* out) {
  // A date or time is formatted straight from the packed bytes, without building a parts record; a
  // value lacking its flag falls through to AppendValueText. Year bytes 0x2C 0x01 with month 2 and
  // day 9 give "0300-02-09".
  if (value && length >= kDateValueSize && (type == KES_SQL_DATE || type == KES_SQL_TIME)) {
    const auto* b = reinterpret_cast<const unsigned char*>(value);
    char text[48];
    if (type == KES_SQL_DATE && (b[7] & kDateValueHasDate)) {
      snprintf(text, sizeof text, "%04d-%02d-%02d", b[0] | (b[1] << 8), b[2], b[3]);
      out->append(text);
      return true;
    }
    if (type == KES_SQL_TIME && (b[7] & kDateValueHasTime)) {
      snprintf(text, sizeof text, "%02d:%02d:%02d", b[4], b[5], b[6]);
      out->append(text);
      return true;
    }
  }
  // Both parts, as ConvertValueToString writes them, without its copies.
  if (value && length >= kDateValueSize && type == KES_SQL_DATETIME) {
    const auto* b = reinterpret_cast<const unsigned char*>(value);
    // Requires both flags; a date-time holding only one half goes to AppendValueText.
    if ((b[7] & kDateValueHasDate) && (b[7] & kDateValueHasTime)) {
      char text[48];
      snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", b[0] | (b[1] << 8), b[2], b[3],
               b[4], b[5], b[6]);
      out->append(text);
      return true;
    }
  }
  return AppendValueText(value, length, type, out);
}

char* ConvertValueToString(const char* value, int32_t length, uint8_t type) {
  return NoThrow<char*>("ConvertValueToString", nullptr, [&]() -> char* {
    LogTrace("\n\t@@@@@ Inside ConvertValueToString() @@@@@ \n");
    // Uses the same text as AppendValueText, so a null value becomes the word "NULL". The result
    // is whatever AllocateAndCopyString leaves in out.
    std::string text;
    if (!AppendValueText(value, length, type, &text)) return nullptr;
    char* out = nullptr;
    AllocateAndCopyString(&out, text.c_str());
    return out;
  });
}

char* ConvertValueToPoolString(const char* value, int32_t length, uint8_t type, MemPool* pool) {
  return NoThrow<char*>("ConvertValueToPoolString", nullptr, [&]() -> char* {
    LogTrace("\n\t@@@@@ Inside ConvertValueToPoolString() @@@@@ \n");
    // Unlike ConvertValueToString, a null value gives null, and only ScalarText's codes are
    // handled, so dates, blobs, clobs and text give null. The text is copied into pool memory.
    if (!value || !pool) return nullptr;
    std::string text;
    if (!ScalarText(value, length, type, &text)) return nullptr;
    char* out = nullptr;
    if (!PoolStrndup(&out, text.data(), text.size(), pool)) return nullptr;
    return out;
  });
}

namespace {

// Reads numbers and separators as sscanf does with a format of %d, '-',
// ':' and ' ': a number skips white space and takes a sign and digits; a
// separator must come next (a blank takes any white space).  Stops at the
// first mismatch, leaving the numbers not reached as they are.
void ScanNumbers(const char* text, const char* format, int* numbers) {
  const char* p = text;
  for (const char* f = format; *f; ++f) {
    if (*f == 'd') {
      while (isspace(static_cast<unsigned char>(*p))) ++p;
      const bool negative = *p == '-';
      if (*p == '-' || *p == '+') ++p;
      // A sign without digits ends the scan, as sscanf does.
      if (!isdigit(static_cast<unsigned char>(*p))) return;
      int64_t value = 0;
      while (isdigit(static_cast<unsigned char>(*p))) {
        // Multiplication stops once the value reaches INT32_MAX, so a long run of digits is
        // consumed without overflowing the int64_t.
        if (value < INT32_MAX) value = value * 10 + (*p - '0');
        ++p;
      }
      *numbers++ = static_cast<int>(negative ? -value : value);
    } else if (*f == ' ') {
      while (isspace(static_cast<unsigned char>(*p))) ++p;
    } else if (*p++ != *f) {
      // Any other format character must equal the next text character; on a mismatch the scan
      // stops here.
      return;
    }
  }
}

}  // namespace

// Scans a date (type 16), time (17) or date-time (18) text into the 11-byte
// value; false for another type.  Numbers the text lacks count as 0.
bool DateTextToValue(const char* text, uint8_t type, char* out) {
  // Zero-filled, so missing numbers are 0. Time fields scan into n[3..5]: "12:30" gives hour 12,
  // minute 30 and second 0. In a date-time, a 'T' after the day stops the scan and leaves the time
  // at 0.
  int n[6] = {0, 0, 0, 0, 0, 0};
  switch (type) {
    case KES_SQL_DATE:
      ScanNumbers(text, "d-d-d", n);
      break;
    case KES_SQL_TIME:
      ScanNumbers(text, "d:d:d", n + 3);
      break;
    case KES_SQL_DATETIME:
      ScanNumbers(text, "d-d-d d:d:d", n);
      break;
    default:
      return false;
  }
  return DatePartsToValue(n[0], n[1], n[2], n[3], n[4], n[5], type, out);
}

bool DatePartsToValue(int year, int month, int day, int hour, int minute, int second, uint8_t type,
                      char* out) {
  if (type != KES_SQL_DATE && type != KES_SQL_TIME && type != KES_SQL_DATETIME) return false;
  // No range checks: the parts are narrowed by cast, so year 70000 keeps only its low 16 bits
  // (4464) and month 300 its low 8 (44).
  KesDate date{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
  KesTime time{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
               static_cast<uint8_t>(second)};
  KesDateTime value{};
  // A time gets no date half and a date no time half, which sets the flags PackDateValue writes.
  if (type != KES_SQL_TIME) value.date = &date;
  if (type != KES_SQL_DATE) value.time = &time;
  PackDateValue(&value, out);
  return true;
}

bool EngineIntegerToValueBytes(uint64_t raw, bool isUnsigned, uint8_t type,
                               char scratch[kValueScratchSize], int32_t* length) {
  const int32_t width = FixedWidth(type);
  // Only integer codes pass: width 0 covers code 0 and every code past KES_SQL_REAL.
  if (width == 0 || type == KES_SQL_FLOAT || type == KES_SQL_DOUBLE || type == KES_SQL_REAL) {
    return false;
  }
  // raw holds the engine's 64 bits, and isUnsigned tells how to read them. An all-ones raw is -1
  // when signed (magnitude 1, which fits a tinyint), but 18446744073709551615 when unsigned, which
  // fits only the unsigned long code.
  const bool negative = !isUnsigned && static_cast<int64_t>(raw) < 0;
  const uint64_t magnitude = negative ? ~raw + 1 : raw;
  if (!MagnitudeFits(magnitude, negative, IsSigned(type), width)) {
    char text[24];
    snprintf(text, sizeof(text), negative ? "-%llu" : "%llu",
             static_cast<unsigned long long>(magnitude));
    LogError("The number %s does not fit the column type %s\n", text, GetDataTypeName(type));
    return false;
  }
  // The raw bits are stored unchanged; once the fit check passes, their low width bytes are the
  // value.
  for (int i = 0; i < 8; ++i) scratch[i] = static_cast<char>(raw >> (8 * i));
  *length = width;
  return true;
}

char* ConvertDateTextToValue(const char* text, int32_t* length, uint8_t type) {
  return NoThrow<char*>("ConvertDateTextToValue", nullptr, [&]() -> char* {
    // Returns a malloc'ed copy that the caller releases with free; *length is set only on success.
    // Parsing goes through ScanNumbers, so fields it cannot read become 0 rather than failing the
    // call.
    if (!text || !length) return nullptr;
    char packed[kDateValueSize];
    if (!DateTextToValue(text, type, packed)) return nullptr;
    char* out = static_cast<char*>(malloc(kDateValueSize));
    if (!out) return nullptr;
    memcpy(out, packed, kDateValueSize);
    *length = kDateValueSize;
    return out;
  });
}

bool ConvertEngineTextToValueBytes(const char* text, int32_t* length, uint8_t type,
                                   char scratch[kValueScratchSize], const char** bytes) {
  bool converted = false;
  if (type == KES_SQL_BOOLEAN) {
    // The engine sends a boolean as "1" for true; any other text, "0" included, becomes FALSE
    // before the word conversion. text must not be null here, since strcmp reads it.
    const char* word = strcmp(text, "1") == 0 ? "TRUE" : "FALSE";
    *length = static_cast<int32_t>(strlen(word));
    converted = ConvertStringToValueBytes(word, length, type, scratch, bytes);
  } else if (type == KES_SQL_DATE || type == KES_SQL_TIME || type == KES_SQL_DATETIME) {
    // Dates are scanned leniently by DateTextToValue instead of ConvertStringToKesDateTime. This
    // branch cannot fail, because DateTextToValue refuses only non-date codes.
    converted = DateTextToValue(text, type, scratch);
    *length = kDateValueSize;
    *bytes = scratch;
  } else {
    converted = ConvertStringToValueBytes(text, length, type, scratch, bytes);
  }
  if (!converted) return false;
  // For codes outside 1 to 19 (code 0 and the blob, clob and text codes), *bytes is the text
  // itself, so its length is recounted with strlen. The pass-through codes therefore end at their
  // first NUL.
  if (type < 1 || type > 19) *length = static_cast<int32_t>(strlen(*bytes));
  return true;
}

namespace {

void AppendFormat(std::string* out, const char* format, ...) HV_PRINTF_FORMAT(2, 3);
void AppendFormat(std::string* out, const char* format, ...) {
  // Fixed 64-byte buffer: longer output is cut to 63 characters, and an encoding error (negative
  // n) or empty output adds nothing.
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n > 0) out->append(buffer, static_cast<size_t>(std::min(n, 63)));
}

}  // namespace

void AppendTableListingValue(std::string* out, const char* value, int32_t length, uint8_t type) {
  if (!value) {
    out->append("NULL\t");
    return;
  }
  switch (type) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
      // Narrow signed codes are printed through int after ReadIntegerValue's sign extension, so
      // the tinyint byte 0xFF prints -1.
      AppendFormat(out, "%d\t", static_cast<int>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT:
      AppendFormat(out, "%u\t", static_cast<unsigned>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_BIGINT:
      AppendFormat(out, "%lld\t", static_cast<long long>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_UNSIGNED_LONG_INT:
      AppendFormat(out, "%llu\t",
                   static_cast<unsigned long long>(ReadIntegerValue(value, length, type)));
      return;
    case KES_SQL_FLOAT:
    case KES_SQL_REAL: {
      float f = 0;
      // A value shorter than the type's width prints as 0 rather than being read past its end.
      if (length >= 4) memcpy(&f, value, sizeof(f));
      AppendFormat(out, "%f\t", static_cast<double>(f));
      return;
    }
    case KES_SQL_DOUBLE: {
      double d = 0;
      if (length >= 8) memcpy(&d, value, sizeof(d));
      AppendFormat(out, "%f\t", d);
      return;
    }
    case KES_SQL_DATE:
    case KES_SQL_TIME:
    case KES_SQL_DATETIME: {
      KesDateTime* parts = UnpackDateValue(value, length);
      char* text = ConvertKesDateTimeToString(parts);
      FreeKesDateTime(parts);
      // A date that cannot be rendered becomes an empty field, so the tab still keeps the columns
      // aligned.
      out->append(text ? text : "");
      out->append("\t");
      free(text);
      return;
    }
    case KES_SQL_BOOLEAN:
      AppendFormat(out, "%d\t", length > 0 ? static_cast<unsigned char>(value[0]) : 0);
      return;
    default:
      // Text and the remaining codes are appended up to their first NUL within length.
      out->append(value, strnlen(value, static_cast<size_t>(std::max(length, 0))));
      out->append("\t");
      return;
  }
}

void PrintRowUnitValue(const char* value, int32_t length, uint8_t type, std::string* out) {
  NoThrowVoid("PrintRowUnitValue", [&]() {
    // Every case but the dates starts with a space. Codes not listed, such as unsigned smallint,
    // bigint, unsigned long int, real, decimal, numeric, blob, clob and text, append nothing, not
    // even the tab.
    switch (type) {
      case KES_SQL_BOOLEAN: {
        char buffer[16];
        // Prints the first byte as a number; a null or empty value prints 0.
        snprintf(buffer, sizeof buffer, " %d\t", value && length > 0 ? value[0] : 0);
        out->append(buffer);
        return;
      }
      case KES_SQL_TINYINT:
      case KES_SQL_UNSIGNED_TINYINT:
      case KES_SQL_SMALLINT:
      case KES_SQL_INT:
      case KES_SQL_UNSIGNED_INT:
      case KES_SQL_FLOAT:
      case KES_SQL_DOUBLE:
        out->append(" ");
        // If AppendValueText fails here, only the space and tab are appended.
        if (value) {
          AppendValueText(value, length, type, out);
        } else {
          out->append(type == KES_SQL_FLOAT || type == KES_SQL_DOUBLE ? "0.000000" : "0");
        }
        out->append("\t");
        return;
      case KES_SQL_CHAR:
      case KES_SQL_VARCHAR:
        out->append(" ");
        // Text that AppendValueText refuses, one holding an inner NUL, shows as "(null)", the same
        // as a null value.
        if (!value || !AppendValueText(value, length, type, out)) out->append("(null)");
        out->append("\t");
        return;
      case KES_SQL_DATE:
      case KES_SQL_TIME:
      case KES_SQL_DATETIME:
        if (!value || !AppendValueText(value, length, type, out)) out->append("(null)");
        out->append("\t");
        return;
      default:
        return;
    }
  });
}

bool TextKeepsItsValue(const char* text, uint8_t type) {
  // A null text counts as keeping its value. Surrounding blanks, tabs and line ends are trimmed
  // before matching.
  if (!text) return true;
  std::string t = text;
  const size_t first = t.find_first_not_of(" \t\r\n");
  // All-blank text becomes empty, which every numeric, date and time pattern below rejects, so
  // t[0] is never read on empty text.
  if (first == std::string::npos) t.clear();
  if (!t.empty()) t = t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
  // Function-local statics, so each pattern is compiled once, on first use.
  static const std::regex kSigned(R"(^[+-]?[0-9]+$)");
  static const std::regex kUnsigned(R"(^\+?[0-9]+$)");
  static const std::regex kDecimal(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$)");
  static const std::regex kFloating(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
  static const std::regex kDate(R"(^[0-9]{1,4}-[0-9]{1,2}-[0-9]{1,2}$)");
  static const std::regex kTime(R"(^[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}$)");
  static const std::regex kDateTime(
      R"(^[0-9]{1,4}-[0-9]{1,2}-[0-9]{1,2}[ T][0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}(\.[0-9]+)?$)");
  const int32_t width = FixedWidth(type);
  switch (type) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
    case KES_SQL_BIGINT: {
      if (!std::regex_match(t, kSigned)) return false;
      int64_t v = 0;
      // from_chars takes no leading '+', so it is skipped. A number beyond int64_t makes the
      // conversion fail, and the text is refused.
      const char* begin = t.c_str() + (t[0] == '+' ? 1 : 0);
      if (std::from_chars(begin, t.c_str() + t.size(), v).ec != std::errc()) return false;
      if (width >= 8) return true;
      // For width 2 the limit is 32768, giving the range -32768 to 32767.
      const int64_t limit = int64_t{1} << (8 * width - 1);
      return v >= -limit && v < limit;
    }
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT:
    case KES_SQL_UNSIGNED_LONG_INT: {
      if (!std::regex_match(t, kUnsigned)) return false;
      uint64_t v = 0;
      const char* begin = t.c_str() + (t[0] == '+' ? 1 : 0);
      if (std::from_chars(begin, t.c_str() + t.size(), v).ec != std::errc()) return false;
      // For example, width 4 accepts values below 4294967296.
      return width >= 8 || v < (uint64_t{1} << (8 * width));
    }
    case KES_SQL_FLOAT:
    case KES_SQL_DOUBLE:
    case KES_SQL_REAL:
      // The floating codes are checked for form only, not for range.
      return std::regex_match(t, kFloating);
    case KES_SQL_DECIMAL:
    case KES_SQL_NUMERIC:
      return std::regex_match(t, kDecimal);
    case KES_SQL_BOOLEAN:
      return CompareStringNoCase(t.c_str(), "true") == 0 ||
             CompareStringNoCase(t.c_str(), "false") == 0;
    case KES_SQL_DATE:
      return std::regex_match(t, kDate);
    case KES_SQL_TIME:
      return std::regex_match(t, kTime);
    case KES_SQL_DATETIME:
      // A date-time may separate its parts with a space or a 'T', may carry fractional seconds, or
      // may be a date alone.
      return std::regex_match(t, kDateTime) || std::regex_match(t, kDate);
    default:
      // Code 0 and the char, varchar, blob, clob and text codes accept any text.
      return true;
  }
}
