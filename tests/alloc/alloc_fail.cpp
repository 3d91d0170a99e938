// Every allocation of a scenario failed in turn.  The scenario runs through
// the public interface against SQLite (start-up from the demo data folder,
// a criteria selection, an update, a new row, SaveTable, a personality's
// data object changed and saved, shut-down), once for each allocation the
// library makes after start-up (or an evenly spread sample of them), each
// run in a process of its own with exactly that allocation failed.  A run
// must end normally (no abort, no hang, no sanitizer report) and the
// database must hold, for each save, all of it or none of it, as the save
// reported.
//
// Allocations are failed through the linker's --wrap of malloc, calloc,
// realloc, strdup, strndup and operator new in the library's own objects:
// only allocations the library's code makes itself.  Those of the ODBC
// driver manager, the drivers and libxml2 are outside its reach and are
// never failed.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datastore/data_object.h"
#include "datastore/data_object_save.h"
#include "datastore/persistence.h"
#include "datastore/personality.h"
#include "datastore/personality_fetch.h"
#include "datastore/personality_file.h"
#include "datastore/personality_index.h"
#include "datastore/startup.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

// --- the failing allocator ----------------------------------------------------

namespace {
std::atomic<bool> g_armed{false};
std::atomic<long> g_count{0};
long g_failAt = 0;  // 0: count only
}  // namespace

// Where a debugger stops to see which allocation fails.
extern "C" __attribute__((noinline)) void AllocationFailed() { asm volatile(""); }

static bool FailThisOne() {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  if (++g_count != g_failAt) return false;
  AllocationFailed();
  return true;
}

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
char* __real_strdup(const char*);
char* __real_strndup(const char*, size_t);
void* __wrap_malloc(size_t n) { return FailThisOne() ? nullptr : __real_malloc(n); }
void* __wrap_calloc(size_t n, size_t s) { return FailThisOne() ? nullptr : __real_calloc(n, s); }
void* __wrap_realloc(void* p, size_t n) { return FailThisOne() ? nullptr : __real_realloc(p, n); }
char* __wrap_strdup(const char* s) { return FailThisOne() ? nullptr : __real_strdup(s); }
char* __wrap_strndup(const char* s, size_t n) {
  return FailThisOne() ? nullptr : __real_strndup(s, n);
}
}
// operator new(size_t) and operator new[](size_t) by their linker names.
extern "C" {
void* __real__Znwm(size_t);
void* __real__Znam(size_t);
void* __wrap__Znwm(size_t n) {
  if (FailThisOne()) throw std::bad_alloc();
  return __real__Znwm(n);
}
void* __wrap__Znam(size_t n) {
  if (FailThisOne()) throw std::bad_alloc();
  return __real__Znam(n);
}
}

namespace {

struct Paths {
  std::string root;      // the library root with its data folder
  std::string db;        // the database the runs use
  std::string pristine;  // the database after a first start, copied before each run
  std::string results;   // what a run reports of its saves
};

RowObject* FindRow(const char* table, const char* criteria) {
  ResultData* rows = SelectRows(table, criteria);
  RowObject* row = rows ? GotoNextRowObject(rows) : nullptr;
  FreeResultData(rows);
  return row;
}

// The scenario; its outcome as "saved changed added saved2 set2 inserted2".
std::string Scenario(const Paths& p) {
  int s1 = 0, u1 = 0, a1 = 0, s2 = 0, q2 = 0, i2 = 0;
  const std::string file = p.root + "/data/personalities.xml";
  if (InitTavrix(p.root.c_str())) {
    // The new row's buffers are the test's own, made before the faults begin.
    TableDefn* defn = GetTableDefn("Customer");
    const int32_t n = defn ? defn->columns->count : 0;
    auto** values = static_cast<char**>(calloc(n > 1 ? n : 2, sizeof(char*)));
    auto* lengths = static_cast<int32_t*>(calloc(n > 1 ? n : 2, sizeof(int32_t)));
    values[1] = strdup("Cy");
    lengths[1] = 2;
    g_armed = true;
    if (RowObject* bob = FindRow("Customer", "Name = 'Bob Sample'")) {
      u1 = UpdateRowObject("Customer", bob, "Email", "bob@new.example", 15) ? 1 : 0;
    }
    RowObject* row = CreateNewRowObject(values, lengths);
    if (row && AddNewRow("Customer", row)) {
      a1 = 1;
    } else if (row) {
      FreeRowObject(row, n);
    } else {
      if (values) free(values[1]);
      free(values);
      free(lengths);
    }
    s1 = SaveTable("Customer") ? 1 : 0;

    RowObject* ann = FindRow("Customer", "Name = 'Ann Example'");
    if (InitPersonality() == 1 && CreatePersonalityFromXMLFile(file.c_str()) == 1 && ann) {
      RowUnit* unit = CreateRowUnit("Customer", ann->values, ann->lengths, nullptr);
      DataObject* object = unit ? GetDOFromPersonalityByRowUnit("CustomerOrders", unit) : nullptr;
      if (unit) {
        unit->values = nullptr;
        unit->lengths = nullptr;
        FreeRowUnit(unit);
      }
      if (object) {
        int32_t length = 0;
        const char* orderId = GetFirstValue(object, "OrderId", "Orders", &length);
        char* order = orderId ? ConvertValueToString(orderId, length, KES_SQL_BIGINT) : nullptr;
        const int32_t five = 5;
        if (RowCollection* lines = GetRowCollection(object, "OrderLine")) lines->cursor = nullptr;
        q2 = SetValueForAllRowUnits("Quantity", "OrderLine", reinterpret_cast<const char*>(&five),
                                    4, object)
                 ? 1
                 : 0;
        char** line =
            order ? MakeStringColumnValuesList(object->pool, 5, order, "2", "Sprocket", "4", "0.8")
                  : nullptr;
        i2 = line && InsertStringRowIntoDO(object, "OrderLine", line) ? 1 : 0;
        s2 = SaveDataObject(object) ? 1 : 0;
        free(order);
        FreeDataObject(object);
      }
    }
    DeInitTavrix();
    g_armed = false;
  }
  std::ostringstream out;
  out << s1 << " " << u1 << " " << a1 << " " << s2 << " " << q2 << " " << i2 << " " << g_count;
  return out.str();
}

std::vector<std::string> Query(const std::string& db, const char* sql) {
  std::vector<std::string> rows;
  sqlite3* h = nullptr;
  if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) return rows;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
  }
  sqlite3_finalize(s);
  sqlite3_close(h);
  return rows;
}

enum class Outcome { kGood, kAbort, kHang, kReport, kViolation };

// One run in a child process, failing allocation failAt (0: none).
Outcome Run(const Paths& p, long failAt, long* counted, std::string* detail) {
  hvtest::WriteFile(p.db, hvtest::ReadFile(p.pristine));
  remove((p.db + "-journal").c_str());
  remove(p.results.c_str());
  const pid_t child = fork();
  if (child == 0) {
    g_failAt = failAt;
    const std::string result = Scenario(p);
    std::ofstream(p.results) << result << "\n";
    _exit(0);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return Outcome::kHang;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFSIGNALED(status)) return Outcome::kAbort;
  if (WEXITSTATUS(status) != 0) return Outcome::kReport;
  int s1 = 0, u1 = 0, a1 = 0, s2 = 0, q2 = 0, i2 = 0;
  std::istringstream in(hvtest::ReadFile(p.results));
  in >> s1 >> u1 >> a1 >> s2 >> q2 >> i2 >> *counted;
  // Each save: all of what was changed in memory, or none of it.
  const bool changed = Query(p.db, "SELECT Email FROM Customer WHERE Name = 'Bob Sample'") ==
                       std::vector<std::string>{"bob@new.example"};
  const bool added = !Query(p.db, "SELECT Name FROM Customer WHERE Name = 'Cy'").empty();
  const bool set = Query(p.db, "SELECT Quantity FROM OrderLine WHERE Product = 'Widget'") ==
                   std::vector<std::string>{"5"};
  const bool inserted =
      !Query(p.db, "SELECT LineNo FROM OrderLine WHERE Product = 'Sprocket'").empty();
  const bool first = s1 ? (changed == bool(u1) && added == bool(a1)) : (!changed && !added);
  const bool second = s2 ? (set == bool(q2) && inserted == bool(i2)) : (!set && !inserted);
  if (first && second) return Outcome::kGood;
  std::ostringstream d;
  d << "saves " << s1 << "," << s2 << " in memory " << u1 << a1 << q2 << i2 << " database "
    << changed << added << set << inserted;
  *detail = d.str();
  return Outcome::kViolation;
}

}  // namespace

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? atol(argv[1]) : 300;
  Paths p;
  const std::string dir = hvtest::OdbcTestDirectory();
  p.root = dir + "/root";
  p.db = dir + "/tavrix.db";
  p.pristine = dir + "/pristine.db";
  p.results = dir + "/results.txt";
  hvtest::MakeDirs(p.root + "/data");
  hvtest::MakeDirs(p.root + "/logs");
  const std::string demo = std::string(HV_SOURCE_DIR) + "/demo/tavrix/data/";
  for (const char* f :
       {"datadictionary.txt", "defaultdata.txt", "defaults.xml", "dsn_table_map.txt",
        "loadtablelist.txt", "orderentry.xml", "personalities.xml", "seqgen.xml"}) {
    hvtest::WriteFile(p.root + "/data/" + f, hvtest::ReadFile(demo + f));
  }
  hvtest::WriteFile(p.root + "/data/connparams.txt",
                    "demo 1 tavrix_sqlite NULL NULL x demo ODBC SQLITE no\n");
  // The first start, in a process of its own, makes the pristine database.
  remove(p.db.c_str());
  const pid_t first = fork();
  if (first == 0) _exit(InitTavrix(p.root.c_str()) ? (DeInitTavrix(), 0) : 1);
  int status = 0;
  waitpid(first, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "alloc_fail: the first start failed\n");
    return 1;
  }
  hvtest::WriteFile(p.pristine, hvtest::ReadFile(p.db));

  // alloc_fail N K: only allocation K failed, in this process (for a
  // debugger).
  if (argc > 2) {
    hvtest::WriteFile(p.db, hvtest::ReadFile(p.pristine));
    g_failAt = atol(argv[2]);
    printf("%s\n", Scenario(p).c_str());
    return 0;
  }
  long total = 0;
  std::string detail;
  if (Run(p, 0, &total, &detail) != Outcome::kGood || total == 0) {
    fprintf(stderr, "alloc_fail: the scenario fails without any fault: %s\n", detail.c_str());
    return 1;
  }
  std::vector<long> points;
  if (total <= wanted) {
    for (long i = 1; i <= total; ++i) points.push_back(i);
  } else {
    for (long k = 0; k < wanted; ++k) points.push_back(1 + k * (total - 1) / (wanted - 1));
  }
  long counts[5] = {0, 0, 0, 0, 0};
  for (long at : points) {
    long counted = 0;
    detail.clear();
    const Outcome o = Run(p, at, &counted, &detail);
    ++counts[static_cast<int>(o)];
    if (o != Outcome::kGood) {
      fprintf(stderr, "alloc_fail: allocation %ld: %s %s\n", at,
              o == Outcome::kAbort    ? "aborted"
              : o == Outcome::kHang   ? "hung"
              : o == Outcome::kReport ? "ended with a sanitizer report or an error status"
                                      : "left the database unlike its saves' results:",
              detail.c_str());
    }
  }
  printf(
      "alloc_fail: %ld allocations after start-up; %zu runs, each failing one of them: %ld "
      "ended normally, %ld aborted, %ld hung, %ld sanitizer reports, %ld violations\n",
      total, points.size(), counts[0], counts[1], counts[2], counts[3], counts[4]);
  return counts[0] == static_cast<long>(points.size()) ? 0 : 1;
}
