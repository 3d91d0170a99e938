/*
 * Decides whether pdfsam is running. A WMI query over Win32_Process looks for command lines
 * containing "pdfsam-community", and StartupKillPolicy on pdfsam.exe can also mark it in use.
 * InitWMIConnection stores the services handle in ctx->wmiServices, and GetValuesUsingWMIQuery
 * skips its work when that handle is null. PdfsamBasicRule releases the handle and uninitializes
 * COM at the end.
 */
#include "precheck/wmi_rule.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/error_text.h"
#include "platform/services.h"
#include "runtime/log.h"

namespace {

constexpr const char16_t* kNamespace = u"root\\cimv2";
constexpr const char16_t* kQuery =
    u"Select * from Win32_Process where CommandLine like '%pdfsam-community%'";

// Writes to stdout and flushes at once, so each progress message appears immediately.
void Say(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

}  // namespace

int32_t InitWMIConnection(RunContext* ctx) {
  int32_t hr = plat::ComInitializeMultithreaded();
  // Negative HRESULTs mean failure; each failing step returns its code.
  if (hr < 0) {
    LogError("GetValuesUsingWMIQuery : Failed to initialize COM library. Error code = 0x%x\n",
             static_cast<unsigned>(hr));
    return hr;
  }
  plat::WmiHandle locator = nullptr;
  hr = plat::WmiCreateLocator(&locator);
  if (hr < 0) {
    LogError("GetValuesUsingWMIQuery : Failed to create IWbemLocator object. Err code = 0x%x\n",
             static_cast<unsigned>(hr));
    return hr;
  }
  hr = plat::WmiConnectServer(locator, kNamespace, &ctx->wmiServices);
  plat::WmiRelease(locator);
  if (hr < 0) {
    // Reset so GetValuesUsingWMIQuery sees no connection and skips the query.
    ctx->wmiServices = nullptr;
    LogError("GetValuesUsingWMIQuery :Could not connect. Error code = 0x%x\n",
             static_cast<unsigned>(hr));
    return hr;
  }
  LogInfo("GetValuesUsingWMIQuery : Connected to ROOT\\CIMV2 WMI namespace\n");
  hr = plat::WmiSetProxyBlanket(ctx->wmiServices);
  if (hr < 0) {
    LogError("GetValuesUsingWMIQuery :Could not set proxy blanket. Error code = 0x%x\n",
             static_cast<unsigned>(hr));
  }
  // A proxy blanket failure is returned, but the connection stays in ctx->wmiServices and is still
  // used.
  return hr;
}

// commandLine receives the last present command line; result becomes 0 once one is seen, and
// otherwise stays the query's code.
int32_t GetValuesUsingWMIQuery(RunContext* ctx, std::optional<std::u16string>* commandLine) {
  if (!ctx->wmiServices) {
    LogInfo("WMI connection failed. So ignoring WMI Check\n");
    return 0;
  }
  std::vector<std::optional<std::u16string>> lines;
  int32_t result = plat::WmiQueryCommandLines(ctx->wmiServices, kQuery, &lines);
  if (result < 0) {
    LogError(
        "GetValuesUsingWMIQuery : Query for the required wmi class is failed . Error code = "
        "0x%x\n",
        static_cast<unsigned>(result));
  } else {
    for (const auto& line : lines) {
      if (!line) continue;  // an object without a command line
      *commandLine = *line;
      char* text = nullptr;
      ChangeWideStrToUtf8(line->c_str(), &text);
      LogInfo("GetValuesUsingWMIQuery : The required Value is given by: %s\n", text ? text : "");
      free(text);
      result = 0;
    }
  }
  LogDebug("GetValuesUsingWMIQuery : Going to clean the allocated resources .\n");
  return result;
}

RuleOutcome PdfsamBasicRule(RunContext* ctx) {
  // The connection result is not checked here, because GetValuesUsingWMIQuery treats a null handle
  // as no match.
  InitWMIConnection(ctx);
  std::optional<std::u16string> commandLine;
  GetValuesUsingWMIQuery(ctx, &commandLine);
  bool running = commandLine && commandLine->find(u"pdfsam-community") != std::u16string::npos;
  Say(running ? "Pdfsam Running" : "Pdfsam not Running");
  // Either test alone makes the outcome kInUse.
  if (StartupKillPolicy(*ctx, "pdfsam.exe") == 0) running = true;
  Say("before closing wmi");
  if (ctx->wmiServices) {
    plat::WmiRelease(ctx->wmiServices);
    ctx->wmiServices = nullptr;
  }
  plat::ComUninitialize();
  Say("closed wmi");
  return running ? RuleOutcome::kInUse : RuleOutcome::kFree;
}
