// The fixture every suite that runs against the database engines starts
// from: one test per engine (SQLite, PostgreSQL, MariaDB), the test's ODBC
// set-up in place, the engine's data-source details read, and the test
// failed at once when the engine's server is not running.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace hvtest {

class EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  // Suites call this first from their own SetUp and stop when it failed
  // (HasFatalFailure).
  void SetUp() override {
    OdbcTestDirectory();
    details_ = EngineDetails(GetParam(), &notRunning_);
    ASSERT_TRUE(notRunning_.empty()) << notRunning_;
  }

  TempDir dir_;
  OdbcEngine details_;
  std::string notRunning_;
};

}  // namespace hvtest
