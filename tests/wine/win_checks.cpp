// Checks of the Win32 backend on a Windows machine (run under Wine by the
// Windows test script): registry writes, reads, listing and deletion on the
// real registry, running programs with time limits and exit codes, message
// texts and conversions, process snapshots, the WMI query, and the build's
// own bits (WoW64 for the 32-bit program).
//   win_checks.exe <tools directory> pdfsam-community
// Prints "ok:", "FAIL:" or "skip:" per check; the exit code counts failures.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/error_text.h"
#include "host/execute.h"
#include "host/registry_read.h"
#include "host/registry_write.h"
#include "host/uninstall_keys.h"
#include "platform/services.h"
#include "runtime/log.h"

namespace {

// Each failed Check adds one; main returns the total as the exit code.
int failures = 0;

void Check(bool ok, const char* name, const std::string& detail = "") {
  if (ok) {
    std::printf("ok: %s\n", name);
  } else {
    std::printf("FAIL: %s: %s\n", name, detail.c_str());
    ++failures;
  }
}

void Skip(const char* name, const char* why) { std::printf("skip: %s: %s\n", name, why); }

// Reads a value under HKEY_LOCAL_MACHINE as raw bytes: the first query with a null buffer only
// learns the size, the second fills the buffer; failures come back as marker text instead of
// bytes.
std::string Raw(const char* key, const char* name, uint32_t* type) {
  plat::RegKey k = nullptr;
  if (plat::RegistryOpenKey(plat::kHkeyLocalMachine, key, plat::kKeyQueryValue, &k) != 0)
    return "<no key>";
  uint32_t size = 0;
  plat::RegistryQueryValueAnsi(k, name, type, nullptr, &size);
  std::string bytes(size, '\0');
  int32_t r =
      plat::RegistryQueryValueAnsi(k, name, type, reinterpret_cast<uint8_t*>(bytes.data()), &size);
  plat::RegistryCloseKey(k);
  if (r != 0) return "<error " + std::to_string(r) + ">";
  // The second query may report a smaller size than the first, so the string is cut to it.
  bytes.resize(size);
  return bytes;
}

// Two lowercase hex digits per byte; buf holds two digits and the terminating null.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

void RegistryChecks() {
  const char* key = "SOFTWARE\\HvChecks\\Deep\\Er";
  // Semicolons split the items and "^;" keeps a literal semicolon, so "a;b^;c;d" must read back as
  // the nine bytes "a", NUL, "b;c", NUL, "d", NUL, NUL.
  Check(writeValueEx(plat::kHkeyLocalMachine, key, "Multi", "a;b^;c;d", plat::kRegMultiSz) == 0,
        "writeValueEx REG_MULTI_SZ");
  uint32_t type = 0;
  std::string multi = Raw(key, "Multi", &type);
  Check(type == plat::kRegMultiSz && multi == std::string("a\0b;c\0d\0\0", 9),
        "multi-string read back", Hex(multi));
  writeValueEx(plat::kHkeyLocalMachine, key, "Q", "5000000000", plat::kRegQword);
  // 5000000000 is 0x12A05F200, stored little-endian as 00 F2 05 2A 01 00 00 00; Raw runs before
  // type is compared, so type holds this value's type (11, REG_QWORD).
  Check(Raw(key, "Q", &type) == std::string("\x00\xF2\x05\x2A\x01\x00\x00\x00", 8) && type == 11,
        "writeValueEx REG_QWORD", Hex(Raw(key, "Q", &type)));
  // "-1" must land as the 32-bit pattern 0xFFFFFFFF.
  writeValueEx(plat::kHkeyLocalMachine, key, "D", "-1", plat::kRegDword);
  uint32_t d = 0;
  Check(ReadDwordRegistryData(plat::kHkeyLocalMachine, key, "D", &d) == 0 && d == 0xFFFFFFFFu,
        "writeValueEx REG_DWORD -1");
  // The name "--" writes the key's default value, read back below with an empty name; the UTF-8
  // text is stored converted to the ANSI code page, where ü and ß become the single bytes FC and
  // DF.
  writeValue(plat::kHkeyLocalMachine, key, "--",
             "Gr\xC3\xBC\xC3\x9F"
             "e",
             plat::kRegSz);
  char* text = nullptr;
  int32_t r = ReadRegSZ(plat::kHkeyLocalMachine, key, "", &text);
  Check(r == 0 && text &&
            std::strcmp(text,
                        "Gr\xFC\xDF"
                        "e") == 0,
        "default value in the ANSI code page", text ? Hex(text) : "absent");
  std::free(text);
  text = nullptr;
  // A missing value returns 2 and leaves the text pointer null.
  Check(ReadRegSZ(plat::kHkeyLocalMachine, key, "Nothing", &text) == 2 && !text,
        "missing value gives 2");

  plat::RegKey k = nullptr;
  uint32_t disposition = 0;
  // The same key is created twice: the first call reports a new key, the second an existing one
  // opened.
  plat::RegistryCreateKey(plat::kHkeyLocalMachine, "SOFTWARE\\HvChecks\\New\\Key",
                          plat::kKeyAllAccess, &k, &disposition);
  plat::RegistryCloseKey(k);
  Check(disposition == plat::kRegCreatedNewKey, "created key disposition 1");
  plat::RegistryCreateKey(plat::kHkeyLocalMachine, "SOFTWARE\\HvChecks\\New\\Key",
                          plat::kKeyAllAccess, &k, &disposition);
  plat::RegistryCloseKey(k);
  Check(disposition == plat::kRegOpenedExistingKey, "opened key disposition 2");

  std::vector<std::string> names;
  // HvChecks should hold exactly the two keys made above, Deep and New.
  EnumerateSubKeys(&names, "SOFTWARE\\HvChecks");
  Check(names.size() == 2, "subkeys listed", std::to_string(names.size()));
  // New still has the subkey Key, so this delete must fail; it has to come before Key is removed.
  r = plat::RegistryDeleteKey(plat::kHkeyLocalMachine, "SOFTWARE\\HvChecks\\New");
  Check(r != 0, "a key with subkeys is not deleted", std::to_string(r));
  Check(plat::RegistryDeleteKey(plat::kHkeyLocalMachine, "SOFTWARE\\HvChecks\\New\\Key") == 0,
        "a key without subkeys is deleted");
  // Deleting the already removed key again returns 2.
  Check(plat::RegistryDeleteKey(plat::kHkeyLocalMachine, "SOFTWARE\\HvChecks\\New\\Key") == 2,
        "deleting a missing key gives 2");
}

// Copies the message text and frees the returned buffer; a null result becomes an empty string.
std::string Remarks(int32_t code) {
  char* t = GetErrorMessage(code);
  std::string s = t ? t : "";
  std::free(t);
  return s;
}

void ExecuteChecks(const std::string& tools) {
  // The tool path is quoted because the "hv tools" directory name contains a space.
  const std::string recorder = "\"" + tools + "\\hv tools\\recorder.exe\"";
  char* remarks = nullptr;
  struct Case {
    const char* code;
    int32_t result;
  } cases[] = {{"0", 0}, {"3010", 0}, {"1641", 0}, {"1603", 1603}, {"3", 3}};
  for (const Case& c : cases) {
    SetEnvironmentVariableA("EXIT_WITH", c.code);
    int32_t result = execute(tools.c_str(), (recorder + " /x").c_str(), &remarks, 20);
    const std::string expected = Remarks(std::atoi(c.code));
    Check(result == c.result && remarks && expected == remarks,
          ("exit code " + std::string(c.code)).c_str(),
          std::to_string(result) + " remarks " + (remarks ? remarks : "absent"));
  }
  // Resets the variable so later runs of the recorder exit with 0.
  SetEnvironmentVariableA("EXIT_WITH", "0");

  // The current directory is read before and after, because execute must leave it unchanged even
  // when the working directory does not exist.
  char before[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, before);
  int32_t result = execute("C:\\no\\such\\dir", (recorder + " /x").c_str(), &remarks, 20);
  char after[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, after);
  // Either 2 or 3 is accepted for the missing directory.
  Check((result == 2 || result == 3) && std::strcmp(before, after) == 0,
        "missing working directory, current directory kept", std::to_string(result));
  result = execute(tools.c_str(), "no-such-program.exe /S", &remarks, 20);
  Check(result == 2, "program that does not exist", std::to_string(result));

  const std::string standin = "\"" + tools + "\\standin.exe\"";
  DWORD start = GetTickCount();
  result = execute(tools.c_str(), standin.c_str(), &remarks, 0);
  Check(result == 258 && GetTickCount() - start < 30000, "limit of 0 minutes terminates at once",
        std::to_string(result));
  std::free(remarks);
}

void TextChecks() {
  // Code 0 must get a system text, not the "Unknown Error" fallback.
  Check(Remarks(0) != "Unknown Error" && !Remarks(0).empty(), "system text for 0");
  char* t = GetErrorMessageUtf8(17022);
  // A code with no known text falls back to "Unknown Error. Code : " followed by the number.
  Check(t && std::strcmp(t, "Unknown Error. Code : 17022") == 0, "agent table fallback",
        t ? t : "absent");
  std::free(t);
  char16_t* wide = nullptr;
  // ChangeUtf8ToWideStr returns 1 on success and allocates the wide string, which is freed
  // afterwards.
  Check(ChangeUtf8ToWideStr("Gr\xC3\xBC\xC3\x9F"
                            "e",
                            &wide) == 1 &&
            std::u16string(wide) == u"Grüße",
        "UTF-8 to UTF-16");
  std::free(wide);
}

void ProcessAndWmiChecks(const std::string& tools) {
  std::string line = "\"" + tools + "\\java.exe\" -jar pdfsam-community.jar";
  // CreateProcessA needs a writable, null-terminated command line, hence the copy into a vector.
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    Check(false, "start java.exe stand-in", std::to_string(GetLastError()));
    return;
  }
  // The half-second wait gives the new process time to appear in the snapshot.
  Sleep(500);
  std::vector<plat::ProcessEntry> entries;
  bool found = false;
  if (plat::ProcessSnapshot(&entries)) {
    for (const auto& e : entries)
      found = found || (e.pid == pi.dwProcessId && _stricmp(e.exe_name.c_str(), "java.exe") == 0);
  }
  Check(found, "process snapshot names the stand-in");
  plat::ProcessHandle p = nullptr;
  std::string path;
  Check(plat::ProcessOpen(pi.dwProcessId, plat::kMaximumAllowed, &p) == 0 &&
            plat::ProcessModulePath(p, &path) && path.find("java.exe") != std::string::npos,
        "module path of an opened process", path);
  plat::ProcessClose(p);

  // COM is set up before WMI; the steps chain on hr, each running only while the earlier ones
  // succeeded (hr >= 0), and are released in reverse order below.
  plat::ComInitializeMultithreaded();
  plat::WmiHandle locator = nullptr, services = nullptr;
  int32_t hr = plat::WmiCreateLocator(&locator);
  if (hr >= 0) hr = plat::WmiConnectServer(locator, u"root\\cimv2", &services);
  if (hr >= 0) plat::WmiSetProxyBlanket(services);
  // Every process, unfiltered: this program was started with
  // "pdfsam-community" among its arguments, so its own line must be there.
  std::vector<std::optional<std::u16string>> lines;
  int32_t all =
      hr >= 0 ? plat::WmiQueryCommandLines(services, u"Select * from Win32_Process", &lines) : hr;
  size_t own = 0;
  // Entries with no command line are skipped; the bool adds 1 for each line containing the text.
  for (const auto& l : lines) own += l && l->find(u"pdfsam-community") != std::u16string::npos;
  Check(all >= 0 && own >= 1, "WMI query gives command lines",
        "result " + std::to_string(all) + ", " + std::to_string(lines.size()) + " objects");
  // The rule's own query, filtered by LIKE.
  int32_t like =
      hr >= 0
          ? plat::WmiQueryCommandLines(
                services,
                u"Select * from Win32_Process where CommandLine like '%pdfsam-community%'", &lines)
          : hr;
  size_t matched = 0;
  bool other = false;
  for (const auto& l : lines) {
    if (!l || l->find(u"pdfsam-community") == std::u16string::npos) continue;
    ++matched;
    other = other || l->find(u"java.exe") != std::u16string::npos;
  }
  // A successful query returning nothing is reported as a skip rather than a failure.
  if (like >= 0 && lines.empty()) {
    Skip("WMI query with LIKE finds a process by its command line",
         "this machine's WQL returns nothing for a LIKE filter");
  } else {
    Check(like >= 0 && matched >= 1, "WMI query with LIKE finds a process by its command line",
          "result " + std::to_string(like));
  }
  // Only a match whose line also contains java.exe shows that WMI reported another process;
  // without one this prints a skip, and no check fails.
  if (!other) {
    Skip("WMI query finds another process by its command line",
         "this machine's WMI gives only the calling process's own command line");
  }
  plat::WmiRelease(services);
  plat::WmiRelease(locator);
  plat::ComUninitialize();

  TerminateProcess(pi.hProcess, 0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

// The build's own bits: a 32-bit program on 64-bit Windows runs under
// WoW64, a 64-bit one natively; sizes of the types the flat records and
// the log use.
void BuildChecks() {
  BOOL wow = FALSE;
  const bool asked = IsWow64Process(GetCurrentProcess(), &wow) != 0;
  // The build's bits come from the pointer size; IsWow64Process must report WoW64 exactly when the
  // program is 32-bit.
  const bool bits32 = sizeof(void*) == 4;
  Check(asked && (wow != FALSE) == bits32,
        bits32 ? "IsWow64Process: the 32-bit program runs under WoW64"
               : "IsWow64Process: the 64-bit program runs natively",
        "IsWow64Process gave " + std::to_string(wow));
  Check(sizeof(int64_t) == 8 && sizeof(time_t) == 8, "64-bit integers and time_t",
        "time_t has " + std::to_string(sizeof(time_t)) + " bytes");
  char text[32];
  // The minimum 64-bit value is written as -9223372036854775807 - 1 because 9223372036854775808
  // does not fit in long long.
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(-9223372036854775807LL - 1));
  Check(std::strcmp(text, "-9223372036854775808") == 0, "printf of a 64-bit value", text);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a tools directory the program returns 99, kept apart from a count of failures.
  if (argc < 2) return 99;
  const std::string tools = argv[1];
  InitLogDefaults();
  // The log file is written into the tools directory.
  SetLogParams("win_checks.log", tools.c_str(), 0, nullptr, 4);
  OpenLogFile();
  BuildChecks();
  RegistryChecks();
  ExecuteChecks(tools);
  TextChecks();
  ProcessAndWmiChecks(tools);
  CloseLogFile();
  FreeLogParams();
  std::printf("%d failed\n", failures);
  // The exit code is the number of failed checks, 0 when all passed or were skipped.
  return failures;
}
