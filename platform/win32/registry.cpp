// Registry calls of the seam on the real Windows registry.
#include <windows.h>

#include "platform/services.h"

namespace plat {

namespace {

// Maps the seam's root numbers to the predefined HKEYs. Any other value gives null, which each
// caller turns into kErrorInvalidHandle before touching the registry.
HKEY RootHandle(RegRoot root) {
  switch (root) {
    case kHkeyClassesRoot:
      return HKEY_CLASSES_ROOT;
    case kHkeyCurrentUser:
      return HKEY_CURRENT_USER;
    case kHkeyLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case kHkeyUsers:
      return HKEY_USERS;
    case kHkeyCurrentConfig:
      return HKEY_CURRENT_CONFIG;
    default:
      return nullptr;
  }
}

// A RegKey is the HKEY itself, cast both ways, so no table or allocation stands behind it.
HKEY ToHkey(RegKey key) { return reinterpret_cast<HKEY>(key); }

}  // namespace

int32_t RegistryOpenKey(RegRoot root, const char* path, uint32_t access, RegKey* key) {
  if (!key) return kErrorInvalidParameter;
  *key = nullptr;
  HKEY base = RootHandle(root);
  if (!base) return kErrorInvalidHandle;
  HKEY opened = nullptr;
  // The registry's error code is returned unchanged, for example ERROR_FILE_NOT_FOUND for a
  // missing key; *key is set only on success.
  LONG r = RegOpenKeyExA(base, path, 0, access, &opened);
  if (r == ERROR_SUCCESS) *key = reinterpret_cast<RegKey>(opened);
  return static_cast<int32_t>(r);
}

int32_t RegistryQueryValueAnsi(RegKey key, const char* name, uint32_t* type, uint8_t* data,
                               uint32_t* size) {
  DWORD t = 0;
  // With no size pointer, null is passed so no data length is asked for. Otherwise n carries the
  // buffer size in and the stored or needed size out, and that size is copied back even on
  // ERROR_MORE_DATA.
  DWORD n = size ? *size : 0;
  LONG r = RegQueryValueExA(ToHkey(key), name, nullptr, &t, data, size ? &n : nullptr);
  if (type) *type = t;
  if (size) *size = n;
  return static_cast<int32_t>(r);
}

int32_t RegistryCreateKey(RegRoot root, const char* path, uint32_t access, RegKey* key,
                          uint32_t* disposition) {
  if (!key) return kErrorInvalidParameter;
  *key = nullptr;
  HKEY base = RootHandle(root);
  if (!base) return kErrorInvalidHandle;
  HKEY created = nullptr;
  DWORD how = 0;
  // REG_OPTION_NON_VOLATILE keeps created keys across restarts. how receives REG_CREATED_NEW_KEY
  // or REG_OPENED_EXISTING_KEY, whose values equal the seam's two disposition constants.
  LONG r = RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           &created, &how);
  if (r == ERROR_SUCCESS) {
    *key = reinterpret_cast<RegKey>(created);
    if (disposition) *disposition = how;
  }
  return static_cast<int32_t>(r);
}

int32_t RegistrySetValueWide(RegKey key, const char16_t* name, uint32_t type, const uint8_t* data,
                             uint32_t size) {
  // The pointer casts below rely on wchar_t and char16_t having the same size.
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide texts are UTF-16");
  return static_cast<int32_t>(
      RegSetValueExW(ToHkey(key), reinterpret_cast<const wchar_t*>(name), 0, type, data, size));
}

int32_t RegistryDeleteKey(RegRoot root, const char* path) {
  HKEY base = RootHandle(root);
  if (!base) return kErrorInvalidHandle;
  // RegDeleteKeyA removes only a key that has no subkeys.
  return static_cast<int32_t>(RegDeleteKeyA(base, path));
}

int32_t RegistryEnumKeyAnsi(RegKey key, uint32_t index, char* name, uint32_t* size) {
  if (!size) return kErrorInvalidParameter;
  DWORD n = *size;
  FILETIME last_write;
  // n is the buffer size in characters on entry and the name length without its NUL on success. On
  // any failure *size keeps the value passed in.
  LONG r = RegEnumKeyExA(ToHkey(key), index, name, &n, nullptr, nullptr, nullptr, &last_write);
  if (r == ERROR_SUCCESS) *size = n;
  return static_cast<int32_t>(r);
}

void RegistryCloseKey(RegKey key) {
  if (key) RegCloseKey(ToHkey(key));
}

}  // namespace plat
