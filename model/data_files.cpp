/*
 * Gives the two data-file locations: a relative directory built with the platform separator, and
 * files under the library root opened for reading.
 */
#include "model/data_files.h"

#include "platform/machine.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

std::string RelativeDataDirectory() {
  const std::string separator(1, plat::kPathSeparator);
  return ".." + separator + "data" + separator;
}

FILE* OpenRootedDataFile(const char* name, std::string* directory) {
  return NoThrow<FILE*>("OpenRootedDataFile", nullptr, [&]() -> FILE* {
    if (!gv_tavrixRoot) {
      LogError("No library root is set: %s cannot be looked for under it\n", name);
      return nullptr;
    }
    const std::string rooted = std::string(gv_tavrixRoot) + "/data/";
    // Filled before the open, so the caller gets the directory even when fopen fails.
    if (directory) *directory = rooted;
    const std::string path = rooted + name;
    LogDebug("Opening %s\n", path.c_str());
    return fopen(path.c_str(), "r");
  });
}
