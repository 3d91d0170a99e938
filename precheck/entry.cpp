/*
 * Runs the precheck. It opens a log in a logs directory beside the working directory, reads the
 * agent's install directory and version from the registry, parses the arguments into a RunContext
 * and hands that context to the product rule dispatcher. Without a product name it returns 0
 * before any rule runs. Otherwise it returns the status the rule left in ctx.runStatus, after
 * closing the log and the lock table mutex.
 */
#include "precheck/entry.h"

#include <cstdlib>
#include <string>

#include "host/registry_read.h"
#include "platform/services.h"
#include "precheck/rule_dispatch.h"
#include "precheck/run_context.h"
#include "runtime/lock_init.h"
#include "runtime/locktable.h"
#include "runtime/log.h"

namespace {

constexpr const char* kLogFileName = "hvvantrel.log";
constexpr int32_t kLogSizeValue = 100000;
constexpr uint8_t kLogLevel = 3;

void SetUpLog() {
  std::string cwd;
  int32_t error = plat::CurrentDirectory(&cwd);
  if (error != plat::kErrorSuccess) {
    LogInfo("Create dir failed : %d \n", error);  // no log is open: written nowhere
    return;
  }
  InitLogDefaults();
  // For example, a working directory C:\app\bin gives C:\app\bin\..\logs.
  const std::string dir = cwd + plat::kPathSeparator + ".." + plat::kPathSeparator + "logs";
  plat::MakeDirectory(dir.c_str());  // an existing directory is fine
  SetLogParams(kLogFileName, dir.c_str(), kLogSizeValue, nullptr, kLogLevel);
  OpenLogFile();
  InitMutex();
}

std::optional<std::string> ReadAgentText(const char* valueName) {
  char* text = nullptr;
  int32_t result = ReadRegSZ(plat::kHkeyLocalMachine, kAgentKey, valueName, &text);
  std::optional<std::string> value;
  // An absent or unreadable value gives nullopt; the registry's text is freed either way.
  if (result == plat::kErrorSuccess && text) value = text;
  free(text);
  return value;
}

}  // namespace

int PrecheckMain(int argc, const char* const* argv) {
  RunContext ctx;
  SetUpLog();
  ctx.agentInstallDir = ReadAgentText("HVAgentInstallDir");
  ctx.listOfExe.clear();
  ctx.uninstallSwitches.clear();
  ParseCommandLine(argc, argv, &ctx);
  if (!ctx.productName) {
    LogInfo("product name is null\n");
    return 0;
  }
  // Used whole, whatever its length.
  plat::SystemDirectory(&ctx.systemDirectory);
  ctx.agentVersion = ReadAgentText("HVAgentVersion");
  DispatchProductRule(&ctx);
  free(ctx.remarks);

  CloseLogFile();
  FreeLogParams();
  plat::MutexClose(gv_lockTableMutex);
  gv_lockTableMutex = nullptr;
  return ctx.runStatus;
}
