/*
 * Tests the logging module through its global state: InitLogDefaults, then SetLogParams, then
 * OpenLogFile, which writes a "Log open time" line; then the Log calls, each filtered by
 * gv_logLevel; then CloseLogFile, which writes a "Log close time" line; and finally FreeLogParams.
 * Because gv_logFilePtr, gv_logLevel and gv_tavrixRoot are shared by every test, the fixture
 * resets them around each one. Entries are checked as text read back from the file, down to their
 * exact format. MakeDirectoryPath and GetTimeStamp are tested separately.
 */
#include "runtime/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "runtime/lock_init.h"
#include "runtime/locktable.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::ReadFile;
using hvtest::SplitLines;

class LogTest : public ::testing::Test {
 protected:
  // Each test starts from the defaults, and the fixture fails at once if they cannot be set.
  void SetUp() override { ASSERT_TRUE(InitLogDefaults()); }
  void TearDown() override {
    CloseLogFile();
    FreeLogParams();
    // One test points gv_tavrixRoot into a temporary folder that is later removed, so it is reset
    // here.
    gv_tavrixRoot = nullptr;
  }
  void OpenAt(uint8_t level) {
    ASSERT_TRUE(SetLogParams("test.log", dir_.path().c_str(), 100, nullptr, level));
    ASSERT_TRUE(OpenLogFile());
  }
  std::string Log() const { return ReadFile(dir_.Sub("test.log")); }

  hvtest::TempDir dir_;
};

TEST_F(LogTest, EntryFormatByteForByte) {
  OpenAt(3);
  LogDebug("Subkey Name:%s\n", "Foo");
  // Expects exactly two lines: the open line and the one entry.
  std::vector<std::string> lines = SplitLines(Log());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex("Log open time: " + std::string(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3})"))))
      << lines[0];
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      lines[1], m,
      std::regex(
          R"(\[ \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \] \[ (\d+) \] \[DEBUG\] Subkey Name:Foo)")))
      << lines[1];
  // The number in brackets is the thread id of the thread that logged the entry.
  EXPECT_EQ(std::stoul(m[1]), static_cast<unsigned long>(gettid()));
}

// Each flag says whether that level's entry is expected in the log.
struct LevelCase {
  uint8_t level;
  bool info, error, debug, trace;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << int(c.level); }

class LogLevelTest : public LogTest, public ::testing::WithParamInterface<LevelCase> {};

// Level 0 writes nothing, level 1 adds INFO, level 2 adds ERROR, level 3 adds DEBUG, and level 4
// adds TRACE; level 9 behaves like 4. INFO therefore appears at a lower level than ERROR.
TEST_P(LogLevelTest, EachCallAgainstLevel) {
  const LevelCase& c = GetParam();
  OpenAt(c.level);
  LogInfo("info-entry\n");
  LogError("error-entry\n");
  LogDebug("debug-entry\n");
  LogTrace("trace-entry\n");
  // The file is closed before it is read, so that the close line is present.
  CloseLogFile();
  const std::string log = Log();
  EXPECT_EQ(log.find("[INFO] info-entry") != std::string::npos, c.info);
  EXPECT_EQ(log.find("[ERROR] error-entry") != std::string::npos, c.error);
  EXPECT_EQ(log.find("[DEBUG] debug-entry") != std::string::npos, c.debug);
  EXPECT_EQ(log.find("[TRACE] trace-entry") != std::string::npos, c.trace);
  // The open and close lines are written whatever the level.
  EXPECT_EQ(log.rfind("Log open time: ", 0), 0u);
  EXPECT_NE(log.find("Log close time: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LogLevelTest,
    ::testing::Values(LevelCase{0, false, false, false, false},
                      LevelCase{1, true, false, false, false},
                      LevelCase{2, true, true, false, false}, LevelCase{3, true, true, true, false},
                      LevelCase{4, true, true, true, true}, LevelCase{9, true, true, true, true}),
    [](const auto& info) { return "Level" + std::to_string(info.param.level); });

TEST_F(LogTest, InitMutexEntryOnlyAtTraceLevel) {
  OpenAt(3);
  plat::MutexHandle saved = gv_lockTableMutex;
  InitMutex();
  // The mutex made by the first call is closed and the global cleared, so the second call creates
  // its own.
  plat::MutexClose(gv_lockTableMutex);
  gv_lockTableMutex = nullptr;
  SetLogLevel(4);
  InitMutex();  // its own entry waits on the table before the new mutex exists
  plat::MutexClose(gv_lockTableMutex);
  gv_lockTableMutex = saved;
  const std::string log = Log();
  size_t first = log.find("Inside InitMutex()");
  ASSERT_NE(first, std::string::npos);
  // Only one occurrence is allowed, which shows that the first call, made at level 3, wrote
  // nothing.
  EXPECT_EQ(log.find("Inside InitMutex()", first + 1), std::string::npos);
  EXPECT_NE(log.find("[TRACE] \n\t@@@@@ Inside InitMutex() @@@@@\n"), std::string::npos);
}

TEST_F(LogTest, SecondOpenKeepsStreamAndSaysSo) {
  OpenAt(4);
  FILE* first = gv_logFilePtr;
  // A second open succeeds but keeps the same stream. Instead of a second open line it writes a
  // trace note, which appears because the level is 4.
  EXPECT_TRUE(OpenLogFile());
  EXPECT_EQ(gv_logFilePtr, first);
  const std::string log = Log();
  // The search starts at 1 so that it skips the open line at position 0.
  EXPECT_EQ(log.find("Log open time:", 1), std::string::npos);
  EXPECT_NE(log.find("[TRACE] gv_logFilePtr already Set\n"), std::string::npos);
}

TEST_F(LogTest, AppendAcrossRunsKeepsBoth) {
  OpenAt(3);
  LogInfo("first run\n");
  CloseLogFile();
  FreeLogParams();
  ASSERT_TRUE(InitLogDefaults());
  OpenAt(3);
  LogInfo("second run\n");
  CloseLogFile();
  std::vector<std::string> lines = SplitLines(Log());
  // The six lines are open, entry and close for each of the two runs, because opening appends to
  // the file.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("Log open time:", 0), 0u);
  EXPECT_NE(lines[1].find("first run"), std::string::npos);
  EXPECT_EQ(lines[2].rfind("Log close time:", 0), 0u);
  EXPECT_EQ(lines[3].rfind("Log open time:", 0), 0u);
  EXPECT_NE(lines[4].find("second run"), std::string::npos);
}

// Unlike OpenLogFile, CreateLogFile empties any file that is already there.
TEST_F(LogTest, CreateLogFileEmptiesAnOldOne) {
  hvtest::WriteFile(dir_.Sub("test.log"), "old content\n");
  ASSERT_TRUE(SetLogParams("test.log", dir_.path().c_str(), 100, nullptr, 3));
  ASSERT_TRUE(CreateLogFile());
  EXPECT_EQ(Log().find("old content"), std::string::npos);
}

TEST_F(LogTest, MessageWithoutLineEndRunsIntoNextEntry) {
  OpenAt(3);
  LogInfo("App detection need to be cleared");
  LogInfo("productName : %s\n", "7zip");
  std::vector<std::string> lines = SplitLines(Log());
  // The entry without a line end is joined to the next entry's prefix on the same line, so there
  // are two lines rather than three.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_search(
      lines[1],
      std::regex(
          R"(\[INFO\] App detection need to be cleared\[ \d{4}.* \] \[ \d+ \] \[INFO\] productName : 7zip$)")))
      << lines[1];
}

TEST_F(LogTest, AbsentTextArgumentPrintsNull) {
  OpenAt(3);
  const char* volatile absent = nullptr;  // hidden from the compiler's format check
  LogInfo("productName : %s\n", absent);
  // A null text argument is printed as (null).
  EXPECT_NE(Log().find("[INFO] productName : (null)\n"), std::string::npos);
}

// After FreeLogParams the stream stays open but entries are dropped; closing still writes the
// close line.
TEST_F(LogTest, FreeLogParamsBeforeCloseSilencesLaterCalls) {
  OpenAt(3);
  FreeLogParams();
  EXPECT_NE(gv_logFilePtr, nullptr);
  LogInfo("after free\n");
  CloseLogFile();
  const std::string log = Log();
  EXPECT_EQ(log.find("after free"), std::string::npos);
  EXPECT_NE(log.find("Log close time:"), std::string::npos);
}

// Calls made before the open or after the close are dropped silently.
TEST_F(LogTest, CallsBeforeOpenAndAfterCloseWriteNothing) {
  LogInfo("before open\n");
  OpenAt(3);
  CloseLogFile();
  LogInfo("after close\n");
  const std::string log = Log();
  EXPECT_EQ(log.find("before open"), std::string::npos);
  EXPECT_EQ(log.find("after close"), std::string::npos);
}

// With the defaults and no SetLogParams, the log goes to logs/tavrix.log in the parent of the
// working directory. The old directory is restored before any assertion, so a failure cannot leave
// the process in the temporary folder.
TEST_F(LogTest, DefaultsPutTavrixLogInParentLogs) {
  hvtest::MakeDirs(dir_.Sub("work"));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.Sub("work").c_str()), 0);
  bool opened = OpenLogFile();
  LogInfo("hello\n");
  CloseLogFile();
  ASSERT_EQ(chdir(old), 0);
  ASSERT_TRUE(opened);
  EXPECT_NE(ReadFile(dir_.Sub("logs/tavrix.log")).find("hello"), std::string::npos);
}

// With gv_tavrixRoot set and no directory given, the path becomes <root>/logs/tavrix.log.
TEST_F(LogTest, LibraryRootHoldsLogsWhenNoDirectory) {
  gv_tavrixRoot = dir_.path().c_str();
  ASSERT_TRUE(OpenLogFile());
  LogInfo("rooted\n");
  EXPECT_EQ(std::string(gv_logFilePath), dir_.path() + "/logs/tavrix.log");
  EXPECT_NE(ReadFile(dir_.Sub("logs/tavrix.log")).find("rooted"), std::string::npos);
}

// Only a/ exists beforehand; opening creates b and c as well.
TEST_F(LogTest, OpenCreatesMissingDirectories) {
  hvtest::MakeDirs(dir_.Sub("a"));
  const std::string nested = dir_.Sub("a/b/c");
  ASSERT_TRUE(SetLogParams("x.log", nested.c_str(), 1, nullptr, 3));
  ASSERT_TRUE(OpenLogFile());
  EXPECT_TRUE(hvtest::FileExists(dir_.Sub("a/b/c/x.log")));
}

// No directory can exist below a regular file, so the open fails, the stream stays null, and the
// later log call does nothing.
TEST_F(LogTest, OpenFailsForUnwritablePath) {
  hvtest::WriteFile(dir_.Sub("file"), "");
  const std::string below_file = dir_.Sub("file/sub");
  ASSERT_TRUE(SetLogParams("x.log", below_file.c_str(), 1, nullptr, 3));
  EXPECT_FALSE(OpenLogFile());
  EXPECT_EQ(gv_logFilePtr, nullptr);
  LogInfo("nowhere\n");  // must not crash
}

// The open is made at level 1, so the check of 3 afterwards shows the reset. The level and the
// size value go back to 3 and 10000, while the stream, the lock key and the file name are kept.
TEST_F(LogTest, InitDefaultsWhileOpenResetsOnlyLevelAndValues) {
  OpenAt(1);
  FILE* stream = gv_logFilePtr;
  uint8_t* key = gv_logLockKey;
  ASSERT_TRUE(InitLogDefaults());
  EXPECT_EQ(gv_logLevel, 3);
  EXPECT_EQ(gv_logSizeValue, 10000);
  EXPECT_EQ(gv_logFilePtr, stream);
  EXPECT_EQ(gv_logLockKey, key);
  EXPECT_STREQ(gv_logFileName, "test.log");
}

TEST_F(LogTest, SettersRejectAbsentTexts) {
  EXPECT_FALSE(SetLogFileName(nullptr));
  EXPECT_FALSE(SetLogDirectory(nullptr));
  EXPECT_FALSE(SetLogFilePtr(nullptr));
  EXPECT_TRUE(SetLogFileName("other.log"));
  EXPECT_STREQ(gv_logFileName, "other.log");
}

// MakeDirectoryPath returns 0 when it creates the path, 1 when the path already exists, ENOTDIR
// when a parent is a file, and ENOENT for an empty path; a trailing slash is accepted.
TEST(MakeDirectoryPathTest, ResultsAndParents) {
  hvtest::TempDir dir;
  EXPECT_EQ(MakeDirectoryPath(dir.Sub("a/b/c").c_str()), 0);
  EXPECT_TRUE(hvtest::FileExists(dir.Sub("a/b/c")));
  EXPECT_EQ(MakeDirectoryPath(dir.Sub("a/b/c").c_str()), 1);
  EXPECT_EQ(MakeDirectoryPath(dir.Sub("a/b/d/").c_str()), 0);
  hvtest::WriteFile(dir.Sub("f"), "");
  EXPECT_EQ(MakeDirectoryPath(dir.Sub("f/x").c_str()), ENOTDIR);
  EXPECT_EQ(MakeDirectoryPath(""), ENOENT);
}

// The 23 characters are a 10-character date, a space, an 8-character time, a colon and 3 digits of
// milliseconds. The caller frees the text with free.
TEST(TimeStampTest, TwentyThreeCharacters) {
  char* stamp = GetTimeStamp();
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(strlen(stamp), 23u);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3})")));
  free(stamp);
}

}  // namespace
