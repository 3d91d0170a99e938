/**
@file
@brief Text and number conversions.

Text and number conversions: the text, byte and number primitives of the
library, with the rules for absent texts that every caller relies on.
*/
#ifndef TAVRIX_TEXT_H
#define TAVRIX_TEXT_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

// Primitives.
/** Takes: target, source text. Returns: the target; with an absent source nothing is copied and
 * the result is none. */
TAVRIX_API char* CopyString(char* target, const char* source);
/** Takes: text. Returns: its length; 0 for an absent text. */
TAVRIX_API int32_t GetStringLength(const char* text);
/** Takes: two texts. Returns: 0 when both are absent, -1 when only the first is, 1 when only the
 * second is; otherwise the difference of the first differing bytes as a signed byte, 0 when
 * equal. */
TAVRIX_API int32_t CompareString(const char* a, const char* b);
/** Takes: two texts. Returns: the same absent rules; otherwise as CompareString after lowering
 * 'A' to 'Z' in both texts (no other characters change case). */
TAVRIX_API int32_t CompareStringNoCase(const char* a, const char* b);
/** Takes: target, source, count. Returns: copies count bytes; the target. */
TAVRIX_API void* CopyBytes(void* target, const void* source, int32_t count);
/** Takes: text, pattern. Returns: reference to the first occurrence of the pattern in the text,
 * or none; entry line "\\n\\t\@\@\@\@\@ Inside SubString() \@\@\@\@\@ \\n". */
TAVRIX_API const char* SubString(const char* text, const char* pattern);
/** Takes: text, pattern. Returns: true when the pattern occurs in the text; entry line
 * "\\n\\t\@\@\@\@\@ Inside FindSubString() \@\@\@\@\@ \\n". */
TAVRIX_API bool FindSubString(const char* text, const char* pattern);

/** copies at most n characters, stopping after a copied NUL; the rest of the target is left as it
 * was */
TAVRIX_API char* CopyStringN(char* target, const char* source, int32_t n);
/** appends the source text to the target text */
TAVRIX_API char* AppendString(char* target, const char* source);
/** reverses the first n characters of a text in place (through a temporary copy; if that cannot
 * be allocated nothing changes) */
TAVRIX_API void ReverseString(char* text, int32_t n);
/** absent rules as CompareString; then the difference of the first differing of n bytes, 0 when
 * equal or n is 0 */
TAVRIX_API int32_t CompareBytes(const void* a, const void* b, int32_t n);
/** as CompareString without the absent rules, over at most n characters, stopping at the first
 * NUL */
TAVRIX_API int32_t CompareStringN(const char* a, const char* b, int32_t n);
/** over the first n characters (n limited to the shorter length): a character counts as equal to
 * one 32 greater or smaller; the first other difference gives 1 or -1; if all are equal and n
 * exceeds the shorter length, the longer text is the greater; else 0 */
TAVRIX_API int32_t CompareStringNoCaseN(const char* a, const char* b, int32_t n);
/** reference to the first occurrence of a byte within the first n bytes, or none */
TAVRIX_API const void* FindByte(const void* bytes, int value, int32_t n);
/** reference to the first occurrence of a character in a text (the NUL included), or none */
TAVRIX_API const char* FindChar(const char* text, int c);
/** reference to the first character of a text that belongs to a set text, or none */
TAVRIX_API const char* FindAnyChar(const char* text, const char* set);
/** length of the leading run of characters that belong to a set text */
TAVRIX_API int32_t SpanChars(const char* text, const char* set);
/** sets n bytes to a value */
TAVRIX_API void* FillBytes(void* target, int value, int32_t n);
/** true when a byte run of length m is at least as long as a second run of length n and starts
 * with it */
TAVRIX_API bool HasPrefix(const char* run, int32_t m, const char* prefix, int32_t n);
/** index of a byte within the first n bytes, or -1; entry line "\\n\\t\@\@\@\@\@ Inside
 * GetIndex() \@\@\@\@\@ \\n" */
TAVRIX_API int32_t GetIndex(const char* bytes, char value, int32_t n);
/** number of separator bytes in a byte run */
TAVRIX_API int32_t CountSeparators(const char* bytes, int32_t n, char separator);
/// Length up to and including the first separator (*found set), else n.
TAVRIX_API int32_t GetTokenLength(const char* bytes, int32_t n, char separator, bool* found);
/// count = separators + 1 new texts and their lengths; the caller frees them
/// with FreeStringArray (and the lengths with free).  False when out of memory.
TAVRIX_API bool SplitString(const char* bytes, int32_t n, char separator, char*** pieces,
                            int32_t** lengths, int32_t* count);
/** splits a byte run at ',' and returns true when one piece has the candidate's length and equal
 * bytes; frees the pieces; entry line "\\n\\t\@\@\@\@\@ Inside IsStringMatched() \@\@\@\@\@ \\n" */
TAVRIX_API bool IsStringMatched(const char* list, int32_t n, const char* candidate, int32_t m);
/** frees count texts and the array; entry line "\\n\\t\@\@\@\@\@ Inside FreeStringArray()
 * \@\@\@\@\@ \\n" */
TAVRIX_API void FreeStringArray(char** pieces, int32_t count);
/** with target size s \> 0 copies min(source length, s − 1) characters and a NUL; returns the
 * source length; 0 for an absent argument or s of 0 or less */
TAVRIX_API int32_t CopyStringBounded(char* target, const char* source, int32_t size);
/** appends so that the target, of total size s, stays terminated; returns the target length plus
 * the source length; 0 for an absent argument or s of 0 */
TAVRIX_API int32_t AppendStringBounded(char* target, const char* source, int32_t size);
/** a new copy of a text with 'A' to 'Z' lowered, or 'a' to 'z' raised; every other character is
 * copied; none when out of memory */
TAVRIX_API char* ToLowerCopy(const char* text);
/** a new copy of a text with 'A' to 'Z' lowered, or 'a' to 'z' raised; every other character is
 * copied; none when out of memory */
TAVRIX_API char* ToUpperCopy(const char* text);

/// Numbers, hexadecimal octets and counters.
struct Counter64 {
  uint32_t high;  ///< the upper 32 bits
  uint32_t low;   ///< the lower 32 bits
};

/** up to 4 bytes, big-endian, to a signed integer (the first byte's sign carries); more than 4
 * bytes gives -1 */
TAVRIX_API int32_t ConvertToInteger(const uint8_t* bytes, int32_t n);
/** n bytes, big-endian, to an unsigned integer */
TAVRIX_API uint32_t ConvertToUnsignedInteger(const uint8_t* bytes, int32_t n);
/** a signed integer to a new 20-byte decimal text with '-' for negatives; logs "The string is
 * \%s\\n" */
TAVRIX_API char* ConvertToStringFromInteger(int32_t value);
/** an unsigned integer to a new 20-byte decimal text; its length goes to an out value; logs "The
 * value is \%d\\n" and "The string is \%s\\n" */
TAVRIX_API char* ConvertToStringFromUnsignedInteger(uint32_t value, int32_t* length);
/// type 0: the referenced signed integer in decimal; type 1: "TRUE" for a
/// present reference, "FALSE" for an absent one; other types: none.
TAVRIX_API char* ToString(const void* value, int type);
/** a character '0'-'9', 'A'-'F' or 'a'-'f' to 0 to 15; any other character is returned unchanged */
TAVRIX_API int GetHexValue(int c);
/** the same, but any other character gives 0 */
TAVRIX_API int ConvertToDecimalFromHexa(int c);
/// Packs the pairs of hexadecimal digits of text[0..n) over its start; the
/// number of bytes made (at most 32).
TAVRIX_API int32_t ConvertToHexValue(char* text, int32_t n);
/** splits each of n bytes into its two 4-bit values (0 to 15, not characters), high first, into a
 * caller's buffer of 2n bytes */
TAVRIX_API void ConvertToStringFromHex(const uint8_t* bytes, int32_t n, uint8_t* target);
/** (high, low) to high × 2^32 + low */
TAVRIX_API uint64_t ConvertToULongLongFromCounter64(Counter64 counter);
/** the reverse, a 64-bit value to (high, low) */
TAVRIX_API Counter64 ConvertToCounter64FromULongLong(uint64_t value);
/** big-endian octets to a Counter64: a 9-octet run skips its first octet; of the remaining up to
 * 8 octets the last (at most) 4 form the low half and those before them the high half */
TAVRIX_API Counter64 ConvertToCounter64(const uint8_t* octets, int32_t n);
/** a Counter64 to a new 21-byte decimal text ("\%lld"), logged with "The String is : \%s\\n"
 * through LogDebug */
TAVRIX_API char* ConvertToStringFromCounter64(Counter64 counter);

// Object identifiers and IPv4 addresses.
/** number of '.' in a text of length n (unsigned 16-bit) */
TAVRIX_API uint16_t GetOidLength(const char* text, int32_t n);
/** true when the text starts with '.' and holds more than one '.' */
TAVRIX_API bool IsValidOid(const char* text);
/** Whether the first n bytes of the text are a dotted IPv4 address (four numbers up to 255). */
TAVRIX_API bool IsValidIPAddress(const char* text, int32_t n);
/// The number of values read into the new array *oid (free it), 0 when the
/// count is not the expected one, -1 for a malformed text.
TAVRIX_API int32_t ConvertToOidOrIpFromString(const char* text, uint32_t** oid, bool ip);
/// An OID given by its size in bytes (4 a sub-identifier); *size becomes the
/// text's length.
TAVRIX_API char* ConvertToStringFromOID(const uint32_t* oid, int32_t* size);
/** an OID given by its count to the dotted form in a caller's buffer; result 1 */
TAVRIX_API uint8_t ConvertToStringFromOid(const uint32_t* oid, int32_t count, char* target,
                                          size_t capacity);
/** sub-identifiers from a start index up to an end index to a.b.c.d in a caller's buffer (each as
 * one to three digits) */
TAVRIX_API void ConvertToIpAddressFromOid(const uint32_t* oid, int32_t start, int32_t end,
                                          char* target, size_t capacity);
/** element-wise unsigned comparison of two OIDs: 1 when the first is greater, -1 when smaller;
 * with a common prefix the longer is greater; 0 when equal */
TAVRIX_API int32_t CompareOid(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb);
/** copies n sub-identifiers */
TAVRIX_API void CopyOid(uint32_t* target, const uint32_t* source, int32_t n);
/** copies n sub-identifiers into a target starting at an index */
TAVRIX_API void SetNOid(uint32_t* target, int32_t index, const uint32_t* source, int32_t n);
/** the first element of a list greater than a value, or 0 */
TAVRIX_API uint32_t GetNextSubId(const uint32_t* list, int32_t n, uint32_t value);
/** frees the target OID, allocates n + 1 sub-identifiers, copies n and sets the count; 1, or 99
 * with "Unable to allocate memory" through LogError */
TAVRIX_API uint8_t ReallocateAndSetOID(uint32_t** target, int32_t* count, const uint32_t* source,
                                       int32_t n);
/** frees the target text, allocates n + 1 bytes, copies n bytes and a NUL; 1, or 99 with "Unable
 * to allocate memory\\n" through LogError */
TAVRIX_API uint8_t ReallocateAndSetString(char** target, const char* source, int32_t n);
/** n sub-identifiers from a start index to characters, each taken modulo 255 (not 256), followed
 * by a NUL */
TAVRIX_API void ConvertToCharArray(const uint32_t* oid, int32_t start, int32_t n, char* target);
/** each character of a text (as a signed byte) to one sub-identifier */
TAVRIX_API void CopyStringToOid(const char* text, uint32_t* oid);
/** each of n bytes (unsigned) to one sub-identifier */
TAVRIX_API void CopyStringToOID(const uint8_t* bytes, int32_t n, uint32_t* oid);
/** logs each of n bytes with a caller's format through LogDebug, then a line end */
TAVRIX_API void PrintStream(const uint8_t* bytes, int32_t n, const char* format);
/** logs each sub-identifier with "\%lu\\t" through LogDebug, then a line end */
TAVRIX_API void PrintOid(const uint32_t* oid, int32_t n);

/** true when the path names an existing directory (file status query), false otherwise or on
 * failure */
TAVRIX_API bool IsDirectory(const char* path);
/// XOR with (seed + 9) mod 255 in place; twice restores the buffer.
TAVRIX_API void EncryptDecryptKey(uint8_t* buffer, int32_t length, int32_t seed);

TAVRIX_END_DECLS

#endif /* TAVRIX_TEXT_H */
