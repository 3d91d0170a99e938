/*
 * Product-specific uninstall rules, each taking the run's RunContext and returning
 * RuleOutcome::kInUse when the product's executable is still running and kFree otherwise. Commands
 * come from fixed installer tables, from uninstall strings read under HKLM, or from the -k entry
 * plus the -s switches. Each command goes through RunUninstallCommand, which also refreshes
 * ctx->remarks for the logs. Most rules first honour clear mode by clearing the app-detection
 * marker, then test for the running executable, run their removals and finally add the marker.
 * GeoGebra and DVDFab skip both the clear-mode branch and the marker.
 */
#include "precheck/uninstall_rules.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/registry_read.h"
#include "host/uninstall_keys.h"
#include "platform/services.h"
#include "precheck/markers.h"
#include "runtime/conversions.h"
#include "runtime/log.h"

namespace {

// A std::string copy of the prefix, so entry paths can be built with +, e.g. kUninstallRoot +
// "DVDFab 10".
const std::string kUninstallRoot = kUninstallKeyPrefix;

// One fixed removal: the command line to run and the log format that receives its result and
// ctx->remarks, in that order.
struct Removal {
  const char* command;
  const char* log;  // "Execution status for ... : %d and remarks : %s\n"
};

constexpr Removal kPdfXChangeRemovals[] = {
    {"MsiExec.exe /X{9ED333F8-3E6C-4A38-BAFA-728454121CDA} /qn",
     "Execution status for PDFXCview 32 Uninstallation : %d and remarks : %s\n"},
    {"MsiExec.exe /X{3A6F4A31-8CFD-46B4-8385-E1F384DB121E} /qn",
     "Execution status for PDFXCview 64 Uninstallation : %d and remarks : %s\n"},
};

constexpr Removal kSkypeRemovals[] = {
    {"MsiExec.exe /X{4E76FF7E-AEBA-4C87-B788-CD47E5425B9D} /qn",
     "Execution status for Skype 5 Uninstallation : %d and remarks : %s\n"},
    {"MsiExec.exe /X{7A3C7E05-EE37-47D6-99E1-2EB05A3DA3F7} /qn",
     "Execution status for Skype 6 Uninstallation : %d and remarks : %s\n"},
    {"MsiExec.exe /X{24991BA0-F0EE-44AD-9CC8-5EC50AECF6B7} /qn",
     "Execution status for Skype 7 Uninstallation : %d and remarks : %s\n"},
    {"MsiExec.exe /X{6A0549A9-1B96-498C-ACBC-3943001FEB19} /qn",
     "Execution status for Skype 7.8 Uninstallation : %d and remarks : %s\n"},
    {"MsiExec.exe /X{FC965A47-4839-40CA-B618-18F486F042C6} /qn",
     "Execution status for Skype 7.8 Uninstallation : %d and remarks : %s\n"},
    {"MsiExec.exe /X{3B7E914A-93D5-4A29-92BB-AF8C3F66C431} /qn",
     "Execution status for Skype 7.8 Uninstallation : %d and remarks : %s\n"},
    {"MsiExec.exe /X{1845470B-EB14-4ABC-835B-E36C693DC07D} /qn",
     "Execution status for Skype 7.33 Uninstallation : %d and remarks : %s\n"},
};

constexpr const char* kGeoGebraCommand =
    "MsiExec.exe /X{D44FFF47-306C-4198-9899-832C1DAA4566} /qn /norestart";
constexpr const char* kDvdFabLog =
    "Execution status for DVDFab10 Uninstallation : %d and remarks : %s\n";
// Its product code is the same one kInkscapeInstallerCommand removes; the entry's UninstallString
// is read only to test that the entry exists.
constexpr const char* kInkscapeInstallerEntry =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{81922150-317E-4BB0-A31D-"
    "FF1C14F707C5}";
constexpr const char* kInkscapeInstallerCommand =
    "MsiExec.exe /X{81922150-317E-4BB0-A31D-FF1C14F707C5} /qn /norestart";
constexpr const char* kInkscapeExeEntry =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Inkscape";
constexpr const char* kDiskDefragEntry =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{DF6A13C0-77DF-41FE-BD05-"
    "6D5201EB0CE7}_is1";

// Every format below is one of the constants above, never input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
void RunRemovals(RunContext* ctx, const Removal* removals, size_t count) {
  // A failing command does not stop the loop; each result only reaches the log.
  for (size_t i = 0; i < count; ++i) {
    int32_t result = RunUninstallCommand(ctx, removals[i].command, kInstallerMinutes);
    LogInfo(removals[i].log, result, ctx->remarks);
  }
}
#pragma GCC diagnostic pop

// The rules that run fixed installer removals: clear mode, the in-use
// test, the removals whatever they return, then the marker.
template <size_t N>
RuleOutcome FixedRemovalsRule(RunContext* ctx, const char* exe, const Removal (&removals)[N]) {
  // Clear mode only removes the marker and reports the product free; no command runs.
  if (ctx->clearAppDetection != 0) {
    ClearAppDetectionKey(*ctx);
    return RuleOutcome::kFree;
  }
  // StartupKillPolicy returning 0 means the executable is in use, so nothing is removed and no
  // marker is written.
  if (StartupKillPolicy(*ctx, exe) == 0) return RuleOutcome::kInUse;
  // N comes from the array's type, so the count always matches the table.
  RunRemovals(ctx, removals, N);
  // The marker is added even when every removal command failed.
  AddAppDetectionKey(*ctx);
  return RuleOutcome::kFree;
}

// The result is logged without the remarks, unlike the fixed-removal logs.
void RunAndReport(RunContext* ctx, const std::string& command, int32_t minutes) {
  int32_t result = RunUninstallCommand(ctx, command, minutes);
  LogInfo("The return value is %d", result);
}

// The shared walk of the HipChat and Advanced Installer rules: each entry
// the command maker accepts is run, its key deleted and the marker made.
template <typename MakeCommand>
void RemoveEntries(RunContext* ctx, MakeCommand make_command) {
  LogInfo("systemDirectory:%s\n", ctx->systemDirectory.c_str());
  std::vector<std::string> names;
  // Subkey names are all collected first, so deleting entries inside the loop does not disturb the
  // enumeration.
  EnumerateSubKeys(&names, kUninstallRoot.c_str());
  for (const std::string& name : names) {
    const std::string key = kUninstallRoot + name;
    std::string display;
    // Entries without a readable DisplayName are skipped before the command maker sees them.
    if (!ReadRegistryText(key, "DisplayName", &display)) continue;
    std::string command;
    if (!make_command(key, name, display, &command)) continue;
    RunAndReport(ctx, command, kUninstallStringMinutes);
    // The entry's key is deleted right after its command, whatever the command returned, so a
    // later run will not find it again.
    plat::RegistryDeleteKey(plat::kHkeyLocalMachine, key.c_str());
    // One marker write per removed entry; several matching entries write it several times.
    AddAppDetectionKey(*ctx);
  }
}

}  // namespace

// text is assigned only on success with a non-null buffer, so on failure it keeps whatever it held
// before. ex picks ReadRegSZEx instead of ReadRegSZ. error, when given, receives the raw result
// code even on failure. The buffer is released with free whether or not the read succeeded.
bool ReadRegistryText(const std::string& keyPath, const char* valueName, std::string* text, bool ex,
                      int32_t* error) {
  char* raw = nullptr;
  int32_t result = ex ? ReadRegSZEx(plat::kHkeyLocalMachine, keyPath.c_str(), valueName, &raw)
                      : ReadRegSZ(plat::kHkeyLocalMachine, keyPath.c_str(), valueName, &raw);
  if (result == plat::kErrorSuccess && raw) *text = raw;
  free(raw);
  if (error) *error = result;
  return result == plat::kErrorSuccess;
}

RuleOutcome HipchatRule(RunContext* ctx) {
  if (ctx->clearAppDetection != 0) {
    ClearAppDetectionKey(*ctx);
    return RuleOutcome::kFree;
  }
  if (StartupKillPolicy(*ctx, "hipchat.exe") == 0) return RuleOutcome::kInUse;
  RemoveEntries(ctx, [](const std::string& key, const std::string&, const std::string& display,
                        std::string* command) {
    // The match is the whole DisplayName, ignoring ASCII case, so "HipChat Beta" is not taken.
    if (CompareStringNoCase(display.c_str(), "HipChat") != 0) return false;
    std::string text;
    // A quiet string is run as stored; only the plain string gets switches appended, e.g. "X.exe
    // /I{A}" becomes "X.exe /I{A} /qn /norestart ALLUSERS=1".
    if (ReadRegistryText(key, "QuietUninstallString", &text)) {
      *command = text;
      return true;
    }
    if (ReadRegistryText(key, "UninstallString", &text)) {
      *command = text + " /qn /norestart ALLUSERS=1";
      return true;
    }
    return false;
  });
  return RuleOutcome::kFree;
}

RuleOutcome AdvancedInstallerRule(RunContext* ctx) {
  if (ctx->clearAppDetection != 0) {
    ClearAppDetectionKey(*ctx);
    return RuleOutcome::kFree;
  }
  if (StartupKillPolicy(*ctx, "advinst.exe") == 0) return RuleOutcome::kInUse;
  RemoveEntries(ctx, [](const std::string& key, const std::string& name, const std::string& display,
                        std::string* command) {
    // Case-sensitive substring match, so "Advanced Installer 19" and "Foo Advanced Installer" both
    // qualify.
    if (display.find("Advanced Installer") == std::string::npos) return false;
    std::string unused;  // must exist, but the product code is the entry's name
    if (!ReadRegistryText(key, "UninstallString", &unused)) return false;
    *command = "MsiExec.exe /X" + name + " /qn /norestart";
    return true;
  });
  return RuleOutcome::kFree;
}

RuleOutcome PdfXChangeViewerRule(RunContext* ctx) {
  return FixedRemovalsRule(ctx, "PDFXCview.exe", kPdfXChangeRemovals);
}

RuleOutcome SkypeRule(RunContext* ctx) {
  return FixedRemovalsRule(ctx, "skype.exe", kSkypeRemovals);
}

RuleOutcome GeoGebraRule(RunContext* ctx) {
  // No clear-mode branch and no marker here; the -e list alone decides whether the product is in
  // use.
  if (CheckListOfExe(ctx, false) == RuleOutcome::kInUse) return RuleOutcome::kInUse;
  int32_t result = RunUninstallCommand(ctx, kGeoGebraCommand, kInstallerMinutes);
  LogInfo("Execution status for GeoGebra Uninstallation : %d and remarks : %s\n", result,
          ctx->remarks);
  return RuleOutcome::kFree;
}

RuleOutcome DvdFab10Rule(RunContext* ctx) {
  if (CheckListOfExe(ctx, false) == RuleOutcome::kInUse) return RuleOutcome::kInUse;
  std::string command;
  // The two DVDFab entries are tried independently and both may run; command is reused, and the
  // second read overwrites it only on success.
  if (ReadRegistryText(kUninstallRoot + "DVDFab 10", "QuietUninstallString", &command)) {
    int32_t result = RunUninstallCommand(ctx, command, kUninstallStringMinutes);
    LogInfo(kDvdFabLog, result, ctx->remarks);
    ctx->runStatus = 0;
  } else {
    // runStatus ends at 1 only when neither entry has a QuietUninstallString, since a hit on the
    // second entry sets it back to 0.
    ctx->runStatus = 1;
  }
  if (ReadRegistryText(kUninstallRoot + "DVDFab 10_is1", "QuietUninstallString", &command)) {
    int32_t result = RunUninstallCommand(ctx, command, kUninstallStringMinutes);
    ctx->runStatus = 0;
    LogInfo(kDvdFabLog, result, ctx->remarks);
  }
  return RuleOutcome::kFree;
}

RuleOutcome InkscapeRule(RunContext* ctx) {
  LogInfo("Inside the product inkscape");
  if (ctx->clearAppDetection != 0) {
    ClearAppDetectionKey(*ctx, MarkerForm::kInkscape);
    return RuleOutcome::kFree;
  }
  if (StartupKillPolicy(*ctx, "inkscape.exe") == 0) {
    LogInfo("inkscape already running.\n");
    return RuleOutcome::kInUse;
  }
  std::string text;
  // gv_is32 is set by -x; on this path both the MSI entry and the exe entry are removed when
  // present.
  if (gv_is32) {
    LogInfo("Inside the 32 bit hive.\n");
    LogInfo("systemDirectory:%s\n", ctx->systemDirectory.c_str());
    if (ReadRegistryText(kInkscapeInstallerEntry, "UninstallString", &text)) {
      LogInfo("Inside msi uninstallation.\n");
      RunAndReport(ctx, kInkscapeInstallerCommand, kInstallerMinutes);
    }
    // Clearing is needed because ReadRegistryText leaves text unchanged on failure; without it the
    // MSI entry's string could be mistaken for the exe's.
    text.clear();
    if (ReadRegistryText(kInkscapeExeEntry, "UninstallString", &text) && !text.empty()) {
      // The exe uninstaller gets /S appended, e.g. "uninst.exe" becomes "uninst.exe /S".
      const std::string command = text + " /S";
      LogInfo("Inside exe uninstallation.%s is the uninstallation string\n", command.c_str());
      RunAndReport(ctx, command, kInstallerMinutes);
    }
  } else {
    // The 64-bit view: the exe's string only when there is no installer entry.
    if (ReadRegistryText(kInkscapeInstallerEntry, "UninstallString", &text, true)) {
      // On this path the command results are neither logged nor checked.
      RunUninstallCommand(ctx, kInkscapeInstallerCommand, kInstallerMinutes);
    } else if (ReadRegistryText(kInkscapeExeEntry, "UninstallString", &text, true) &&
               !text.empty()) {
      RunUninstallCommand(ctx, text + " qn", kInstallerMinutes);
    }
  }
  // The marker is written whether or not any Inkscape entry was found, in the kInkscape form that
  // the clear branch also uses.
  AddAppDetectionKey(*ctx, MarkerForm::kInkscape);
  return RuleOutcome::kFree;
}

RuleOutcome AuslogicsDiskDefragRule(RunContext* ctx) {
  if (ctx->clearAppDetection != 0) {
    ClearAppDetectionKey(*ctx);
    return RuleOutcome::kFree;
  }
  if (StartupKillPolicy(*ctx, "DiskDefrag.exe") == 0) {
    LogInfo("DiskDefrag is already running.\n");
    return RuleOutcome::kInUse;
  }
  LogInfo("DiskDefrag is not running.Going to uninstall.\n");
  std::string command;
  int32_t error = 0;
  // A missing or unreadable entry ends the rule as free, with no command run and no marker.
  if (!ReadRegistryText(kDiskDefragEntry, "QuietUninstallString", &command, false, &error)) {
    LogInfo("Reading from registry failed with error %d.\n", error);
    return RuleOutcome::kFree;
  }
  LogInfo("The uninstall string is %s", command.c_str());
  RunAndReport(ctx, command, kUninstallStringMinutes);
  AddAppDetectionKey(*ctx);
  return RuleOutcome::kFree;
}

RuleOutcome GenericUninstallRule(RunContext* ctx) {
  // Without both parts of -k the rule only checks or clears. A non-empty -e list decides the
  // outcome by itself; only when that list is empty does clear mode delete the marker with
  // DeleteAppDetectionKey.
  if (ctx->RegKeyPath.empty() || ctx->RegKeyValueName.empty()) {
    // The check branch.
    if (!ctx->listOfExe.empty()) return CheckListOfExe(ctx, true);
    if (ctx->clearAppDetection != 0) {
      DeleteAppDetectionKey(*ctx);
      LogDebug("Successfully removed the appdetection.\n");
    }
    return RuleOutcome::kFree;
  }
  if (CheckListOfExe(ctx, false) == RuleOutcome::kInUse) return RuleOutcome::kInUse;
  LogInfo("%s is not running.Going to uninstall.\n", TextOrNull(ctx->productName));
  std::string command;
  int32_t error = 0;
  // gv_IsWow64 selects the Ex read for the -k entry.
  if (!ReadRegistryText(ctx->RegKeyPath, ctx->RegKeyValueName.c_str(), &command, gv_IsWow64 != 0,
                        &error)) {
    LogInfo("Reading from registry failed with error %d.\n", error);
    return RuleOutcome::kFree;
  }
  // The -s switches are joined with a space after each and drained from the deque, so a second
  // call appends nothing. For example, "u.exe" with "/S" and "/norestart" becomes "u.exe /S
  // /norestart ", with a trailing space.
  if (!ctx->uninstallSwitches.empty()) {
    std::string switches;
    while (!ctx->uninstallSwitches.empty()) {
      switches += ctx->uninstallSwitches.front() + " ";
      ctx->uninstallSwitches.pop_front();
    }
    LogInfo("The uninstall switch is %s", switches.c_str());
    command += " " + switches;
  }
  LogInfo("The uninstall string is %s", command.c_str());
  RunAndReport(ctx, command, kUninstallStringMinutes);
  // As in the other rules, the marker follows whatever the command returned.
  AddAppDetectionKey(*ctx);
  return RuleOutcome::kFree;
}
