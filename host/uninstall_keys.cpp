/*
 * Reads and writes machine-wide registry values: lists the subkey names under a key, and turns off
 * fast startup when hibernation is enabled, recording that in the agent settings.
 */
#include "host/uninstall_keys.h"

#include <cstdint>
#include <cstring>

#include "host/registry_read.h"
#include "host/registry_write.h"
#include "platform/services.h"
#include "runtime/log.h"

namespace {

constexpr uint32_t kNameBufferSize = 260;
constexpr const char* kPowerKey = "System\\CurrentControlSet\\Control\\Power";
constexpr const char* kSessionPowerKey =
    "System\\CurrentControlSet\\Control\\Session Manager\\Power";
constexpr const char* kAgentSettingsKey = "Software\\Kestrane\\Halvora\\HVAgent\\Settings";

}  // namespace

// Appends to names without clearing it and stops at the first enumeration failure, which includes
// reaching the end. If the key cannot be opened, only the existing entries are logged.
void EnumerateSubKeys(std::vector<std::string>* names, const char* keyPath) {
  plat::RegKey key = nullptr;
  if (plat::RegistryOpenKey(plat::kHkeyLocalMachine, keyPath, plat::kKeyRead, &key) ==
      plat::kErrorSuccess) {
    char name[kNameBufferSize];
    for (uint32_t index = 0;; ++index) {
      memset(name, 0, sizeof name);
      uint32_t size = kNameBufferSize;
      if (plat::RegistryEnumKeyAnsi(key, index, name, &size) != plat::kErrorSuccess) break;
      // Each name is built from the length the enumeration reports in size.
      names->emplace_back(name, size);
    }
  }
  for (const std::string& n : *names) LogDebug("Subkey Name:%s\n", n.c_str());
  if (key) plat::RegistryCloseKey(key);
}

void DisableFastStartup() {
  uint32_t hibernate = 0;
  ReadDwordRegistryData(plat::kHkeyLocalMachine, kPowerKey, "HibernateEnabled", &hibernate);
  // ReadDwordRegistryData writes only on success, so a failed read leaves 0 and returns early.
  if (hibernate == 0) return;
  if (writeValueEx(plat::kHkeyLocalMachine, kSessionPowerKey, "HiberbootEnabled", "0",
                   plat::kRegDword) == plat::kErrorSuccess) {
    LogInfo("!!! Fast Startup has been disabled\n");
  }
  // The flag is written whether or not the HiberbootEnabled write succeeded.
  writeValue(plat::kHkeyLocalMachine, kAgentSettingsKey, "hvDisabledFastStartup", "1",
             plat::kRegDword);
}
