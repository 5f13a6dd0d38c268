#pragma once
// The streaming reader's survey of a file: the one pass of an Open that checks the whole document
// (in head mode its start), counts its records (and the rows a record-on path makes of them) and
// keeps the first records for column discovery. A plain file along a record path is checked and
// counted by the quick check (source/XmlQuickCheck.h) and its first records are built by the reading
// pass's parser; the strict parser (source/XmlRecordScan.h) reads any other text, and the records
// of a record-on path, a container record or a head read. With a deferred check, a large file the
// quick check leaves undecided is counted by the light scanner and checked behind the reading
// (source/XmlCheckBehind.h). The repeated-children survey goes along where it costs no pass of its
// own. The whole-file counts of browsing live here too.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "source/XmlRepeatSurvey.h"

class TXmlCheckBehind;
struct TXmlTextStart;

//! What a survey is asked: the file, the path and the settings that shape the rows.
struct TXmlSurveyRequest {
  std::string FileName;
  //! The data item path as set, and what it gives: the steps below the root and the record name.
  std::string DataItem;
  std::vector<std::string> Steps;
  std::string RecordName;
  std::string RecordOn;
  int Sublevel = 1;
  //! Head mode when above 0: the bytes read, and the records read and kept at least.
  int64_t HeadBytes = 0;
  int HeadRecords = 0;
  //! The records kept for column discovery.
  int SampleRecords = 0;
  //! A file of at most this many bytes is read once, its text kept for the reading pass.
  uintmax_t KeepTextMaxBytes = 0;
  bool DeferredCheck = false;
  //! A file smaller than this is checked by the survey's own pass even with a deferred check.
  uintmax_t DeferredCheckMinBytes = 0;
  //! Looked at now and then: once set, the survey raises "The check of \"<file>\" was stopped".
  const std::atomic<bool>* Stop = nullptr;
  //! The file's stamp and size when it was looked at (an empty stamp: not known).
  std::string Stamp;
  uintmax_t Size = 0;
};

//! What a survey found.
struct TXmlSurvey {
  TXmlSurvey();
  ~TXmlSurvey();
  TXmlSurvey(TXmlSurvey&&) noexcept;
  TXmlSurvey& operator=(TXmlSurvey&&) noexcept;

  //! The first records as the document's top-level elements, or (no record found) the container.
  std::unique_ptr<pugi::xml_document> Samples;
  int64_t Records = 0;
  //! With a record-on path: the rows of all records (each at least one).
  int64_t Rows = 0;
  //! The survey read the document to its end.
  bool ToEnd = true;
  std::string ContainerName;
  //! The repeated-children survey along DataItem to Sublevel, when the pass could make it.
  std::optional<TRepeatSurvey> Repeats;
  //! For a small file: the text checked, and where a reading pass goes on after the samples.
  std::shared_ptr<const TXmlTextStart> Start;
  //! With a deferred check: the strict pass going on behind the reading.
  std::unique_ptr<TXmlCheckBehind> Check;
};

//! Surveys R's file. Raises what a reading Open raises for a file that cannot be read, is not
//! well-formed or lacks the path, and "The check of ... was stopped" once R.Stop is set.
TXmlSurvey SurveyXmlStream(const TXmlSurveyRequest& R);

//! Checks FileName as a reading Open does and counts its records along Steps (a RecordName of ""
//! counts the container as the one record): the quick check where it can judge, else the strict
//! parser. Empty when Stop ended it.
std::optional<int64_t> CheckAndCountXmlRecords(const std::string& FileName, const std::vector<std::string>& Steps,
                                                const std::string& RecordName, const std::atomic<bool>& Stop);

//! Counts the rows that Steps, RecordName and RecordOn give in the whole of FileName, keeping no
//! record (see TXmlReader::CountAllRows). Empty when Stop ended it.
std::optional<int64_t> CountXmlRows(const std::string& FileName, std::vector<std::string> Steps,
                                    const std::string& RecordName, const std::string& RecordOn,
                                    const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone);
