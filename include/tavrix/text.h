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

/// Primitives.
TAVRIX_API char* CopyString(char* target, const char* source);
TAVRIX_API int32_t GetStringLength(const char* text);
TAVRIX_API int32_t CompareString(const char* a, const char* b);
TAVRIX_API int32_t CompareStringNoCase(const char* a, const char* b);
TAVRIX_API void* CopyBytes(void* target, const void* source, int32_t count);
TAVRIX_API const char* SubString(const char* text, const char* pattern);
TAVRIX_API bool FindSubString(const char* text, const char* pattern);

TAVRIX_API char* CopyStringN(char* target, const char* source, int32_t n);
TAVRIX_API char* AppendString(char* target, const char* source);
TAVRIX_API void ReverseString(char* text, int32_t n);
TAVRIX_API int32_t CompareBytes(const void* a, const void* b, int32_t n);
TAVRIX_API int32_t CompareStringN(const char* a, const char* b, int32_t n);
TAVRIX_API int32_t CompareStringNoCaseN(const char* a, const char* b, int32_t n);
TAVRIX_API const void* FindByte(const void* bytes, int value, int32_t n);
TAVRIX_API const char* FindChar(const char* text, int c);
TAVRIX_API const char* FindAnyChar(const char* text, const char* set);
TAVRIX_API int32_t SpanChars(const char* text, const char* set);
TAVRIX_API void* FillBytes(void* target, int value, int32_t n);
TAVRIX_API bool HasPrefix(const char* run, int32_t m, const char* prefix, int32_t n);
TAVRIX_API int32_t GetIndex(const char* bytes, char value, int32_t n);
TAVRIX_API int32_t CountSeparators(const char* bytes, int32_t n, char separator);
/// Length up to and including the first separator (*found set), else n.
TAVRIX_API int32_t GetTokenLength(const char* bytes, int32_t n, char separator, bool* found);
/// count = separators + 1 new texts and their lengths; the caller frees them
/// with FreeStringArray (and the lengths with free).  False when out of memory.
TAVRIX_API bool SplitString(const char* bytes, int32_t n, char separator, char*** pieces,
                            int32_t** lengths, int32_t* count);
TAVRIX_API bool IsStringMatched(const char* list, int32_t n, const char* candidate, int32_t m);
TAVRIX_API void FreeStringArray(char** pieces, int32_t count);
TAVRIX_API int32_t CopyStringBounded(char* target, const char* source, int32_t size);
TAVRIX_API int32_t AppendStringBounded(char* target, const char* source, int32_t size);
TAVRIX_API char* ToLowerCopy(const char* text);
TAVRIX_API char* ToUpperCopy(const char* text);

/// Numbers, hexadecimal octets and counters.
struct Counter64 {
  uint32_t high;
  uint32_t low;
};

TAVRIX_API int32_t ConvertToInteger(const uint8_t* bytes, int32_t n);
TAVRIX_API uint32_t ConvertToUnsignedInteger(const uint8_t* bytes, int32_t n);
TAVRIX_API char* ConvertToStringFromInteger(int32_t value);
TAVRIX_API char* ConvertToStringFromUnsignedInteger(uint32_t value, int32_t* length);
/// type 0: the referenced signed integer in decimal; type 1: "TRUE" for a
/// present reference, "FALSE" for an absent one; other types: none.
TAVRIX_API char* ToString(const void* value, int type);
TAVRIX_API int GetHexValue(int c);
TAVRIX_API int ConvertToDecimalFromHexa(int c);
/// Packs the pairs of hexadecimal digits of text[0..n) over its start; the
/// number of bytes made (at most 32).
TAVRIX_API int32_t ConvertToHexValue(char* text, int32_t n);
TAVRIX_API void ConvertToStringFromHex(const uint8_t* bytes, int32_t n, uint8_t* target);
TAVRIX_API uint64_t ConvertToULongLongFromCounter64(Counter64 counter);
TAVRIX_API Counter64 ConvertToCounter64FromULongLong(uint64_t value);
TAVRIX_API Counter64 ConvertToCounter64(const uint8_t* octets, int32_t n);
TAVRIX_API char* ConvertToStringFromCounter64(Counter64 counter);

/// Object identifiers and IPv4 addresses.
TAVRIX_API uint16_t GetOidLength(const char* text, int32_t n);
TAVRIX_API bool IsValidOid(const char* text);
TAVRIX_API bool IsValidIPAddress(const char* text, int32_t n);
/// The number of values read into the new array *oid (free it), 0 when the
/// count is not the expected one, -1 for a malformed text.
TAVRIX_API int32_t ConvertToOidOrIpFromString(const char* text, uint32_t** oid, bool ip);
/// An OID given by its size in bytes (4 a sub-identifier); *size becomes the
/// text's length.
TAVRIX_API char* ConvertToStringFromOID(const uint32_t* oid, int32_t* size);
TAVRIX_API uint8_t ConvertToStringFromOid(const uint32_t* oid, int32_t count, char* target,
                                          size_t capacity);
TAVRIX_API void ConvertToIpAddressFromOid(const uint32_t* oid, int32_t start, int32_t end,
                                          char* target, size_t capacity);
TAVRIX_API int32_t CompareOid(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb);
TAVRIX_API void CopyOid(uint32_t* target, const uint32_t* source, int32_t n);
TAVRIX_API void SetNOid(uint32_t* target, int32_t index, const uint32_t* source, int32_t n);
TAVRIX_API uint32_t GetNextSubId(const uint32_t* list, int32_t n, uint32_t value);
TAVRIX_API uint8_t ReallocateAndSetOID(uint32_t** target, int32_t* count, const uint32_t* source,
                                       int32_t n);
TAVRIX_API uint8_t ReallocateAndSetString(char** target, const char* source, int32_t n);
TAVRIX_API void ConvertToCharArray(const uint32_t* oid, int32_t start, int32_t n, char* target);
TAVRIX_API void CopyStringToOid(const char* text, uint32_t* oid);
TAVRIX_API void CopyStringToOID(const uint8_t* bytes, int32_t n, uint32_t* oid);
TAVRIX_API void PrintStream(const uint8_t* bytes, int32_t n, const char* format);
TAVRIX_API void PrintOid(const uint32_t* oid, int32_t n);

TAVRIX_API bool IsDirectory(const char* path);
/// XOR with (seed + 9) mod 255 in place; twice restores the buffer.
TAVRIX_API void EncryptDecryptKey(uint8_t* buffer, int32_t length, int32_t seed);

TAVRIX_END_DECLS

#endif /* TAVRIX_TEXT_H */
