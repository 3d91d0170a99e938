/*
 * Runs a command line as a child process, optionally from a working directory, and waits at most
 * the given number of minutes. The result is a platform error code or the process's exit code.
 * *remarks is replaced with the system message for that code. The steps run in a fixed order: save
 * the current directory, enter workingDir, start, wait, classify the wait, close the handle, then
 * return to the saved directory.
 */
#include "host/execute.h"

#include <cstdlib>
#include <string>

#include "host/error_text.h"
#include "platform/services.h"
#include "runtime/log.h"
#include "runtime/textutil.h"

namespace {

// Frees the previous *remarks, so it must be null or heap memory. If no message is found, *remarks
// stays null.
void SetRemarks(char** remarks, int32_t code) {
  char* text = GetErrorMessage(code);
  free(*remarks);
  *remarks = nullptr;
  if (text) AllocateAndCopyString(remarks, text);
  free(text);
}

}  // namespace

// The two reboot-success codes become 0, so callers see success; any other code passes through
// unchanged, for example 1 stays 1.
int32_t FoldInstallerExitCode(int32_t exitCode) {
  if (exitCode == plat::kErrorSuccessRebootInitiated ||
      exitCode == plat::kErrorSuccessRebootRequired) {
    return 0;
  }
  return exitCode;
}

int32_t execute(const char* workingDir, const char* commandLine, char** remarks, int32_t minutes) {
  LogInfo("@@@@@@@@ Inside execute Method @@@@@@@@ \n");
  // Returns before any directory change or process start.
  if (!commandLine) {
    SetRemarks(remarks, plat::kErrorInvalidParameter);
    return plat::kErrorInvalidParameter;
  }
  // Stays in scope until the end so the original directory can be restored there.
  std::string saved;  // as long as it needs to be
  if (workingDir) {
    int32_t result = plat::CurrentDirectory(&saved);
    if (result != plat::kErrorSuccess) {
      LogInfo("execute: Failed to get the CurrentWorkingDirectory \n");
      SetRemarks(remarks, result);
      return result;
    }
    LogInfo("execute : Current Working Directory : %s \n", saved.c_str());
    LogInfo("execute : Executing Application Source : %s \n", commandLine);
    LogInfo("execute : Set Working Directory : %s \n", workingDir);
    result = plat::EnterWorkingDirectory(workingDir);
    // Returns without starting a process and without calling LeaveWorkingDirectory.
    if (result != plat::kErrorSuccess) {
      LogInfo("execute : Failed to set the WorkingDirectory %s \n ", workingDir);
      SetRemarks(remarks, result);
      return result;
    }
  }

  int32_t result = plat::kErrorSuccess;
  plat::ProcessHandle process = nullptr;
  int32_t started = plat::ProcessStart(commandLine, workingDir, &process);
  if (started != plat::kErrorSuccess) {
    result = started;
    LogInfo("execute : Failed to Create the Process for the application \n");
    SetRemarks(remarks, result);
  } else {
    LogInfo("execute : Process successfully created for application %s \n", commandLine);
    // Milliseconds in 32-bit unsigned arithmetic; 30 minutes gives 1,800,000, and minutes must
    // stay below 71583 for the product to fit.
    const uint32_t limit = static_cast<uint32_t>(minutes) * 60000u;
    const uint32_t waited = plat::ProcessWait(process, limit);
    if (waited == plat::kWaitFailed) {
      result = static_cast<int32_t>(plat::LastErrorCode());
      LogInfo("execute : WaitForSingleObject Failed with error code %d \n", result);
      SetRemarks(remarks, result);
    } else if (waited == plat::kWaitTimeout) {
      result = plat::kErrorWaitTimeout;
      LogInfo(
          "execute : Terminating the Process for application %s as time is exceeded %d Minutes \n",
          commandLine, minutes);
      SetRemarks(remarks, result);
      if (plat::ProcessTerminate(process, 0)) {
        LogInfo("execute : The process has been successfully terminated ..! \n");
      } else {
        LogInfo("execute : The process termination is failed with error code : %d \n",
                static_cast<int32_t>(plat::LastErrorCode()));
      }
    } else {
      uint32_t code = 0;
      if (!plat::ProcessExitCode(process, &code)) {
        result = static_cast<int32_t>(plat::LastErrorCode());
        LogInfo(
            "execute : Unable to find the exit code for the application and the error code is : %d "
            "\n",
            result);
        SetRemarks(remarks, result);
      } else {
        // Remarks describe the raw exit code while the result is folded, so a reboot code yields
        // reboot text with a result of 0.
        SetRemarks(remarks, static_cast<int32_t>(code));
        LogInfo("execute : Exit code for the application : %d \n", static_cast<int32_t>(code));
        result = FoldInstallerExitCode(static_cast<int32_t>(code));
      }
    }
    // Reached on every path where the process started, so the handle is always closed.
    plat::ProcessClose(process);
  }

  // Only undone when workingDir was entered successfully; earlier failures returned above.
  if (workingDir) plat::LeaveWorkingDirectory(saved.c_str());
  LogInfo("execute : Remarks from the CreateProcess is %s for the executable %s \n", *remarks,
          commandLine);
  LogInfo("@@@@@@@@ End Of execute Method @@@@@@@@ \n");
  return result;
}
