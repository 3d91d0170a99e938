/*
 * Starts the database layer once and loads the data folder's files. InitDBProvider refuses to run
 * when provider slot 0 is already loaded; otherwise it registers and loads the providers and
 * prepares the connection lists. LoadDataFolder then reads the dictionary, the table map and the
 * connection parameters, in that order.
 */
#include "database/db_init.h"

#include <string>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "model/data_dictionary.h"
#include "model/data_files.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

bool InitDBProvider() {
  return NoThrow<bool>("InitDBProvider", false, [&]() -> bool {
    if (GetLoadedProvider(0)) {
      LogError("InitDBProvider Failed as already initialized\n");
      return false;
    }
    ClearProviderSlots();
    RegisterODBCProvider();
    LoadProvider("ODBC");
    LoadProvider("SQLITE");
    InitConnectionLists();
    return true;
  });
}

DataFolderStep LoadDataFolder(bool stopAtFailure) {
  DataFolderStep failed = DataFolderStep::kDone;
  // Records only the first step that failed and returns whether to go on. With stopAtFailure
  // false, every step runs and the first failure is still reported: a failed map and failed
  // parameters give kMap.
  const auto note = [&](bool ok, DataFolderStep step) {
    if (!ok && failed == DataFolderStep::kDone) failed = step;
    return ok || !stopAtFailure;
  };
  if (!note(LoadAllDataDictFiles(), DataFolderStep::kDictionary)) return failed;
  const std::string data = RelativeDataDirectory();
  if (!note(LoadDataSourceMapEntryFromFile((data + "dsn_table_map.txt").c_str()),
            DataFolderStep::kMap)) {
    return failed;
  }
  // As the last step, its result needs no stop check.
  note(LoadConnParamsEntryFromFile((data + "connparams.txt").c_str()), DataFolderStep::kParams);
  return failed;
}
