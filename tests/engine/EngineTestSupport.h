#pragma once
// A record loop wired to in-memory readers and writers, and helpers to read what a run logged.
#include <memory>
#include <string>
#include <vector>

#include "EngineTestDoubles.h"
#include "engine/model/ConvertMiscOptions.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/run/GridDataConverter.h"
#include "engine/run/LogConvertOutputer.h"
#include "engine/session/ConvertItem.h"
#include "log/MemoryLogAppender.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

//! Runs a test binary in an isolated home folder (the user settings store, the application folder
//! and the home folder: TestSupport::TIsolatedHome) and registers the engine's test classes; add it
//! once per test file.
class TEngineTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override;
  void TearDown() override;

private:
  std::unique_ptr<TestSupport::TIsolatedHome> FHome;
};

//! The lines of a log file written by an outputer, each without its "[time] " prefix.
std::vector<std::string> OutputLines(const std::string& LogFile);

//! Keeps the lines a logger passes at or above a level while it lives.
class TCapturedLog {
public:
  TCapturedLog(const std::string& LoggerName, uint8_t Level);
  ~TCapturedLog();
  std::vector<std::string> Lines() const { return FAppender.Lines(); }
  int CountContaining(const std::string& Text) const;

private:
  std::string FLogger;
  TMemoryLogAppender FAppender;
};

//! One item's record loop over a TMemoryReader of Rows x Columns into a TMemoryWriter (or a
//! TBatchWriter), with its log in Dir.
struct TLoopRig {
  TLoopRig(int Rows, int Columns, bool Batch = false);

  TestSupport::TTempDir Dir;
  TConvertTypeOptions Type;
  TTestSourceOptions Source;
  TTestDestOptions Dest;
  TConvertRowsSelectOptions RowsSelect;
  TConvertMiscOptions Misc;
  TConvertItem Item;
  TGridDataConverter Converter;
  TLogConvertOutputer Outputer;

  TMemoryReader& Reader() { return *Source.Reader; }
  TMemoryWriter& Writer() { return *Dest.Writer; }
  std::string BadFile() const { return Dir.File("orders_bad.txt"); }
  std::vector<std::string> Lines() const { return OutputLines(Outputer.LogFileName); }
};
