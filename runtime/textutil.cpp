/*
 * Checks decimal text and turns it into numbers, and makes malloc'ed copies of texts and byte runs
 * that the caller frees. The conversions work from right to left, adding each digit times its
 * place value. They report invalid text with a plain sentinel result rather than an error.
 */
#include "runtime/textutil.h"

#include <cstdlib>
#include <cstring>

#include "runtime/log.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sums digits by place from the right.  Powers are taken in double
// precision so that long digit runs still give their value.
double SumDigits(const char* text, size_t count) {
  double sum = 0;
  double place = 1;
  // Nothing here checks the digits; callers do that first. "123" gives 3·1 + 2·10 + 1·100.
  for (size_t i = count; i > 0; --i) {
    sum += (text[i - 1] - '0') * place;
    place *= 10;
  }
  return sum;
}

}  // namespace

int32_t GetPower(int32_t base, int32_t exponent) {
  uint32_t result = 1;  // unsigned: overflow wraps instead of being undefined
  // Exponents of zero or less give 1.
  for (int32_t i = 0; i < exponent; ++i) result *= static_cast<uint32_t>(base);
  return static_cast<int32_t>(result);
}

bool IsNumericString(const char* text, int32_t length) {
  // An empty run counts as numeric even with no text. A sign is allowed only at the first
  // position, so a lone "-" also passes.
  if (length <= 0) return true;
  if (!text) return false;
  int32_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  for (int32_t i = start; i < length; ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

bool IsDecimalString(const char* text, int32_t length) {
  if (length > 0 && !text) return false;
  // No sign is accepted and at most one point, so "1.2.3" fails at its second point.
  bool point = false;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '.') {
      if (point) return false;
      point = true;
    } else if (!IsDigit(text[i])) {
      return false;
    }
  }
  return true;
}

// Invalid text gives -1, the same result as the text "-1". The sign is read last, after the
// digits: "-42" sums 2 + 4·10 = 42, which then becomes 0 − 42, that is −42.
int32_t ConvertStringToInt(const char* text) {
  if (!text) return -1;
  const size_t length = strlen(text);
  if (!IsNumericString(text, static_cast<int32_t>(length))) return -1;
  uint32_t sum = 0;  // wraps for out-of-range text rather than overflowing
  uint32_t place = 1;
  for (size_t i = length; i > 0; --i) {
    char c = text[i - 1];
    if (c == '-') {
      sum = 0u - sum;
    } else if (c != '+') {
      sum += static_cast<uint32_t>(c - '0') * place;
      place *= 10;
    }
  }
  return static_cast<int32_t>(sum);
}

// An invalid whole part gives 0. "12.5" gives 12 + 5 / 10 = 12.5.
double ConvertStringToDouble(const char* text) {
  if (!text) return 0;
  const size_t length = strlen(text);
  const char* point = strchr(text, '.');
  if (!point) {
    if (!IsDecimalString(text, static_cast<int32_t>(length))) return 0;
    return SumDigits(text, length);
  }
  const auto whole_length = static_cast<size_t>(point - text);
  double whole = 0;
  if (whole_length > 0) {
    if (!IsDecimalString(text, static_cast<int32_t>(whole_length))) return 0;
    whole = SumDigits(text, whole_length);
  }
  const char* fraction = point + 1;
  const size_t fraction_length = strlen(fraction);
  double scale = 1;
  for (size_t i = 0; i < fraction_length; ++i) scale *= 10;
  return whole + SumDigits(fraction, fraction_length) / scale;
}

uint8_t AllocateAndCopyBytes(char** out, const char* source, int32_t length) {
  // A zero length with no source is allowed and yields an empty text. The block is always length +
  // 1 bytes.
  if (length < 0 || (length > 0 && !source)) {
    *out = nullptr;
    return kResultFailure;
  }
  *out = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
  if (!*out) {
    LogError("Unable to allocate memory\n");
    return kResultOutOfMemory;
  }
  if (length > 0) memcpy(*out, source, static_cast<size_t>(length));
  (*out)[length] = '\0';  // every byte of the block is written
  return kResultSuccess;
}

uint8_t AllocateAndCopyString(char** out, const char* source) {
  if (!source) {
    *out = nullptr;
    return kResultFailure;
  }
  const size_t size = strlen(source) + 1;
  *out = static_cast<char*>(malloc(size));
  // Unlike in AllocateAndCopyBytes, this failure is not logged, and *out is left null.
  if (!*out) return kResultOutOfMemory;
  memcpy(*out, source, size);
  return kResultSuccess;
}

bool IsSqlIdentifier(const char* name) {
  if (!name) return false;
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!letter(name[0])) return false;
  size_t n = 1;
  for (; name[n]; ++n) {
    // n is the count of bytes so far, so a 64th byte is refused.
    if (n >= kMaxIdentifier || (!letter(name[n]) && !(name[n] >= '0' && name[n] <= '9')))
      return false;
  }
  return true;
}

char* CopyOrNull(const char* text) {
  char* copy = nullptr;
  if (text) AllocateAndCopyString(&copy, text);
  return copy;
}
