// Programs of the seam on Linux: a Windows command line started as a real
// child process in its working directory, waited for with a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/command_line.h"
#include "platform/posix/errno_map.h"
#include "platform/services.h"

// Runs a Windows-style command line as a Linux child process. The command line is broken into
// candidate program names, and the first that resolves to a regular file is executed in its own
// process group with its standard streams on /dev/null; a close-on-exec pipe tells the parent
// whether the exec failed. ProcessObject keeps the pid, a process descriptor when one could be
// opened, and the collected wait status. Children are reaped through Reap, which blocks only once
// they are known to have ended or have just been killed. ProcessOpen makes handles for other
// processes, which are signalled and polled but never reaped. A handle is freed only by
// ProcessClose.
extern char** environ;

struct plat::ProcessObject {
  bool child = true;  // started by us (else opened by id): only children are reaped
  pid_t pid = -1;
  // Stays negative when pidfd_open fails; waits and end checks then fall back to checking and
  // sleeping, or to kill with signal 0.
  int pidfd = -1;
  // Set once waitpid has collected the child; from then on status is valid and the pid is not
  // waited on again.
  bool reaped = false;
  bool terminated = false;  // by ProcessTerminate, with terminate_code
  uint32_t terminate_code = 0;
  // The raw waitpid status, decoded by ProcessExitCode.
  int status = 0;
};

namespace plat {

namespace {

// The wait length that means no deadline at all.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Joined("/opt", "a") and Joined("/opt/", "a") both give "/opt/a"; an empty directory leaves the
// name as it is.
std::string Joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Where process creation would find the program: a name with a directory
// part is taken as it stands (relative to the working directory); a bare
// name is looked for in the working directory, then on PATH.  A name without
// an extension is also tried with ".exe".
bool Resolve(const std::string& name, const std::string& base, std::string* path) {
  // The ".exe" form is added only when the last path component has no dot, so "bin/tool" also
  // tries "bin/tool.exe" while "tool.sh" does not.
  std::vector<std::string> names{name};
  size_t slash = name.rfind('/');
  if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) {
    names.push_back(name + ".exe");
  }
  for (const std::string& n : names) {
    // A name with a slash is never searched for on PATH.
    if (n.find('/') != std::string::npos) {
      std::string p = n.front() == '/' ? n : Joined(base, n);
      if (IsRegularFile(p)) {
        *path = p;
        return true;
      }
      continue;
    }
    // Empty PATH entries become ".", which stat resolves against this process's current directory,
    // not against base.
    std::vector<std::string> dirs{base};
    const char* env = std::getenv("PATH");
    std::string list = env ? env : "/usr/local/bin:/usr/bin:/bin";
    // The loop runs while start equals the size, so a trailing colon yields one last empty entry:
    // "/bin:" gives "/bin" and ".".
    for (size_t start = 0; start <= list.size();) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      std::string dir = list.substr(start, colon - start);
      dirs.push_back(dir.empty() ? "." : dir);
      start = colon + 1;
    }
    for (const std::string& dir : dirs) {
      std::string p = Joined(dir, n);
      if (IsRegularFile(p)) {
        *path = p;
        return true;
      }
    }
  }
  return false;
}

// Whether a process we did not start has ended (its descriptor is readable).
bool Ended(const ProcessObject* p) {
  // Signal 0 only tests whether the pid exists; EPERM means it exists but is not ours, so only
  // ESRCH counts as ended.
  if (p->pidfd < 0) return kill(p->pid, 0) != 0 && errno == ESRCH;
  pollfd fd{p->pidfd, POLLIN, 0};
  // A zero timeout makes this a check that never waits.
  return poll(&fd, 1, 0) > 0;
}

// Options 0 blocks and WNOHANG only checks; only a return equal to the child's pid marks it
// reaped, so a 0 (still running) or an error leaves the state unchanged.
void Reap(ProcessObject* p, int options) {
  if (p->reaped || !p->child) return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(p->pid, &status, options);
  } while (r < 0 && errno == EINTR);
  if (r == p->pid) {
    p->reaped = true;
    p->status = status;
  }
}

// The monotonic clock keeps deadlines unaffected by changes to the wall clock.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

// Checks that the directory can be entered and sets the last error code, but never changes this
// process's directory: the child changes into it after the fork, so LeaveWorkingDirectory has
// nothing to undo.
int32_t EnterWorkingDirectory(const char* dir) {
  int32_t result = kErrorSuccess;
  struct stat st;
  if (!dir || !*dir) {
    result = kErrorFileNotFound;
  } else if (stat(dir, &st) != 0) {
    result = errno == ENOTDIR ? kErrorPathNotFound
                              : posix::WindowsErrorFromErrno(errno, kErrorPathNotFound);
  } else if (!S_ISDIR(st.st_mode)) {
    // The path exists but is not a directory.
    result = kErrorDirectory;
  } else if (access(dir, X_OK) != 0) {
    // Search permission, which chdir into the directory needs.
    result = kErrorAccessDenied;
  }
  if (result != kErrorSuccess) SetLastErrorCode(static_cast<uint32_t>(result));
  return result;
}

void LeaveWorkingDirectory(const char* /*saved*/) {}

int32_t ProcessStart(const char* command_line, const char* working_dir, ProcessHandle* process) {
  if (!process) return kErrorInvalidParameter;
  *process = nullptr;
  if (!command_line) return kErrorInvalidParameter;
  // If getcwd fails, base stays empty and Joined leaves relative names unjoined.
  std::string base;
  if (working_dir && *working_dir) {
    base = working_dir;
  } else {
    char* cwd = getcwd(nullptr, 0);
    if (cwd) base = cwd;
    free(cwd);
  }

  std::string path;
  std::vector<std::string> argv_text;
  // Candidates are tried in the order given and the first that resolves wins; argv[0] is the
  // program text as written, not the resolved path.
  for (const posix::ProgramChoice& choice : posix::ProgramCandidates(command_line)) {
    if (Resolve(choice.program, base, &path)) {
      argv_text.push_back(choice.program);
      for (std::string& a : posix::SplitArguments(choice.rest)) argv_text.push_back(std::move(a));
      break;
    }
  }
  if (argv_text.empty()) {
    SetLastErrorCode(kErrorFileNotFound);
    return kErrorFileNotFound;
  }
  // The argument array is built before the fork, because the child may make only async-signal-safe
  // calls.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A null directory leaves the child in the parent's directory.
  const char* child_dir = working_dir && *working_dir ? working_dir : nullptr;

  // The child reports a failed exec through this pipe; a clean exec closes it.
  int report[2];
  // With both ends close-on-exec, a successful execve closes the child's write end, so the
  // parent's read sees end of file.
  if (pipe2(report, O_CLOEXEC) != 0)
    return posix::WindowsErrorFromErrno(errno, kErrorNotEnoughMemory);
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return posix::WindowsErrorFromErrno(error, kErrorNotEnoughMemory);
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    setpgid(0, 0);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      // If open returned 0, 1 or 2 because a standard stream was closed, that descriptor is now in
      // use and must stay open.
      if (null_fd > 2) close(null_fd);
    }
    int error = 0;
    if (child_dir && chdir(child_dir) != 0) {
      error = errno;
    } else {
      execve(path.c_str(), argv.data(), environ);
      error = errno;
    }
    // The errno of chdir or execve is sent as a raw int, and status 127 ends the child; the parent
    // learns of the failure from the pipe.
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  // The parent's copy of the write end must be closed, or the read below would never see end of
  // file.
  close(report[1]);
  int child_error = 0;
  ssize_t n;
  // A full int arrives only when the exec failed; end of file (0) means it succeeded.
  do {
    n = read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);

  auto* p = new ProcessObject;
  p->pid = pid;
  // The failed child has already written and is about to exit, so a blocking reap leaves no
  // zombie. ENOEXEC maps to 193; other errors go through the map with file-not-found as the
  // fallback, so EACCES gives 5.
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    Reap(p, 0);
    delete p;
    int32_t code = child_error == ENOEXEC
                       ? kErrorBadExeFormat
                       : posix::WindowsErrorFromErrno(child_error, kErrorFileNotFound);
    SetLastErrorCode(static_cast<uint32_t>(code));
    return code;
  }
  // If pidfd_open fails, pidfd is -1 and ProcessWait checks every few milliseconds instead.
  p->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  *process = p;
  return kErrorSuccess;
}

uint32_t ProcessWait(ProcessHandle p, uint32_t milliseconds) {
  // Handles from ProcessOpen cannot be waited on here.
  if (!p || !p->child) {
    SetLastErrorCode(kErrorInvalidHandle);
    return kWaitFailed;
  }
  Reap(p, WNOHANG);
  if (p->reaped) return kWaitObject0;
  // For example, 2000 ms asked at NowMs 10000 gives a deadline of 12000; -1 means no deadline.
  const long long deadline = milliseconds == kInfinite ? -1 : NowMs() + milliseconds;
  while (true) {
    long long left = deadline < 0 ? -1 : deadline - NowMs();
    // Once the deadline has passed, the poll gets a zero timeout rather than a negative one, which
    // poll would treat as waiting forever.
    if (deadline >= 0 && left < 0) left = 0;
    if (p->pidfd >= 0) {
      pollfd fd{p->pidfd, POLLIN, 0};
      // poll takes an int, so longer waits are clamped and the loop goes round again.
      int timeout = left < 0 ? -1 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
      int r = poll(&fd, 1, timeout);
      if (r < 0 && errno != EINTR) {
        SetLastErrorCode(
            static_cast<uint32_t>(posix::WindowsErrorFromErrno(errno, kErrorInvalidHandle)));
        return kWaitFailed;
      }
      if (r > 0) {
        Reap(p, 0);
        return kWaitObject0;
      }
    } else {
      // Without process descriptors: look every few milliseconds.
      Reap(p, WNOHANG);
      if (p->reaped) return kWaitObject0;
      // When no time is left the sleep is skipped so that the timeout is returned at once;
      // otherwise each round sleeps 5 ms.
      if (left != 0) {
        timespec ts{0, 5 * 1000000L};
        nanosleep(&ts, nullptr);
      }
    }
    // Poll timeouts and EINTR interruptions end up here for one last check before the deadline
    // decides.
    Reap(p, WNOHANG);
    if (p->reaped) return kWaitObject0;
    if (deadline >= 0 && NowMs() >= deadline) return kWaitTimeout;
  }
}

bool ProcessTerminate(ProcessHandle p, uint32_t exit_code) {
  if (!p) {
    SetLastErrorCode(kErrorInvalidHandle);
    return false;
  }
  if (!p->child) {
    // Signalling through the pidfd reaches the process that was opened even if its pid number has
    // since been reused.
    int r = p->pidfd >= 0
                ? static_cast<int>(syscall(SYS_pidfd_send_signal, p->pidfd, SIGKILL, nullptr, 0))
                : kill(p->pid, SIGKILL);
    if (r != 0) {
      // ESRCH, a process already gone, is reported as access denied.
      int32_t code = errno == ESRCH ? static_cast<int32_t>(kErrorAccessDenied)
                                    : posix::WindowsErrorFromErrno(errno, kErrorAccessDenied);
      SetLastErrorCode(static_cast<uint32_t>(code));
      return false;
    }
    // A non-child's own exit status cannot be collected, so the code given here is what
    // ProcessExitCode reports once it has ended.
    p->terminated = true;
    p->terminate_code = exit_code;
    return true;
  }
  Reap(p, WNOHANG);
  if (p->reaped) {
    SetLastErrorCode(kErrorAccessDenied);  // as for a process that has ended
    return false;
  }
  // The whole group, so that what the program started goes with it.
  kill(-p->pid, SIGKILL);
  if (kill(p->pid, SIGKILL) != 0 && errno != ESRCH) {
    SetLastErrorCode(
        static_cast<uint32_t>(posix::WindowsErrorFromErrno(errno, kErrorAccessDenied)));
    return false;
  }
  // A blocking reap leaves no zombie, and terminated makes ProcessExitCode report exit_code
  // instead of 128 plus the signal.
  Reap(p, 0);
  p->terminated = true;
  p->terminate_code = exit_code;
  return true;
}

bool ProcessExitCode(ProcessHandle p, uint32_t* exit_code) {
  if (!p || !exit_code) {
    SetLastErrorCode(kErrorInvalidHandle);
    return false;
  }
  if (!p->child) {
    // Another's process: its code is known only while it runs.
    *exit_code = !Ended(p) ? kStillActive : p->terminated ? p->terminate_code : 0;
    return true;
  }
  // Not reaped gives kStillActive, a kill from ProcessTerminate gives its code, a normal exit
  // gives its status, and a signal gives 128 plus its number, so SIGKILL (9) gives 137; anything
  // else gives 1.
  Reap(p, WNOHANG);
  if (!p->reaped) {
    *exit_code = kStillActive;
  } else if (p->terminated) {
    *exit_code = p->terminate_code;
  } else if (WIFEXITED(p->status)) {
    *exit_code = static_cast<uint32_t>(WEXITSTATUS(p->status));
  } else if (WIFSIGNALED(p->status)) {
    *exit_code = 128u + static_cast<uint32_t>(WTERMSIG(p->status));  // as a shell reports it
  } else {
    *exit_code = 1;
  }
  return true;
}

void ProcessClose(ProcessHandle p) {
  if (!p) return;
  // A child still running is neither killed nor waited for; only the handle is freed.
  Reap(p, WNOHANG);
  if (p->pidfd >= 0) close(p->pidfd);
  delete p;
}

// The access mask is ignored. Reading /proc/<pid>/exe serves as the check: ENOENT, no such
// process, gives an invalid parameter, and any other failure gives access denied.
int32_t ProcessOpen(uint32_t pid, uint32_t /*access*/, ProcessHandle* process) {
  if (!process) return kErrorInvalidParameter;
  *process = nullptr;
  // A process whose executable we may not read cannot be opened.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  char target[4096];
  if (readlink(exe.c_str(), target, sizeof target) < 0) {
    int32_t code = errno == ENOENT ? kErrorInvalidParameter : kErrorAccessDenied;
    SetLastErrorCode(static_cast<uint32_t>(code));
    return code;
  }
  auto* p = new ProcessObject;
  p->child = false;
  p->pid = static_cast<pid_t>(pid);
  p->pidfd = static_cast<int>(syscall(SYS_pidfd_open, p->pid, 0));
  // ESRCH here means the process ended between the two checks; other failures leave pidfd at -1,
  // and Ended then uses kill with signal 0.
  if (p->pidfd < 0 && errno == ESRCH) {
    delete p;
    SetLastErrorCode(kErrorInvalidParameter);
    return kErrorInvalidParameter;
  }
  *process = p;
  return kErrorSuccess;
}

bool ProcessModulePath(ProcessHandle process, std::string* path) {
  if (!process) return false;
  const std::string exe = "/proc/" + std::to_string(process->pid) + "/exe";
  char target[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length; this
  // works for children and opened processes alike.
  ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
  if (n < 0) {
    SetLastErrorCode(kErrorAccessDenied);
    return false;
  }
  path->assign(target, static_cast<size_t>(n));
  return true;
}

}  // namespace plat
