#include "source/XmlStreamSurvey.h"

#include <algorithm>
#include <cstdint>

#include "log/Log.h"
#include "source/XmlCheckBehind.h"
#include "source/XmlColumns.h"
#include "source/XmlQuickCheck.h"
#include "source/XmlRecordReadAhead.h"
#include "source/XmlRecordScan.h"
#include "source/XmlRecordSplitter.h"
#include "text/Exception.h"

using XmlColumns::RecordOnParts;
using XmlColumns::SubRecordCountOf;

namespace {

//! Hands the element events of Record's tree, in document order, to Surveyor.
void ReplayElements(pugi::xml_node Record, TRepeatSurveyor& Surveyor) {
  pugi::xml_node N = Record;
  for (;;) {
    if (N.type() == pugi::node_element) {
      Surveyor.StartElement(N.name());
      if (pugi::xml_node Child = N.first_child()) {
        N = Child;
        continue;
      }
      Surveyor.EndElement();
    }
    // N is done: on to its next sibling, ending each element left on the way up.
    while (N != Record && !N.next_sibling()) {
      N = N.parent();
      Surveyor.EndElement();
    }
    if (N == Record) return;
    N = N.next_sibling();
  }
}

//! The repeated-children survey of a document whose elements are the path Names (the root first,
//! each the only element child of the one before) and, below its last, the Samples' records: their
//! events replayed, as a pass over the document would report them.
TRepeatSurvey SurveyPathAndRecords(const std::string& DataItem, int Sublevel, const std::vector<std::string>& Names,
                                   const pugi::xml_document& Samples) {
  TRepeatSurveyor Surveyor(DataItem, std::max(Sublevel, 1));
  for (const std::string& Name : Names) Surveyor.StartElement(Name);
  for (pugi::xml_node Record = Samples.first_child(); Record; Record = Record.next_sibling())
    ReplayElements(Record, Surveyor);
  for (size_t I = 0; I < Names.size(); ++I) Surveyor.EndElement();
  return Surveyor.Result();
}

//! The number of records the light scanner finds, or nothing when it cannot follow the text (an
//! internal DTD subset, or text that is not well-formed): the strict pass must then count them.
std::optional<int64_t> CountRecordsLightly(const std::string& FileName, const std::vector<std::string>& Steps,
                                           const std::string& RecordName, const std::atomic<bool>& Stop) {
  try {
    TXmlRecordSplitter Splitter(FileName, Steps, RecordName);
    return Splitter.CountRecords(&Stop);
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.CountRecordsLightly: ") + E.what());
    return std::nullopt;
  }
}

//! The survey of a plain file along a record path by the quick check and the reading pass's parser:
//! true when the quick check found the text well-formed with records, which it counted (Records,
//! Repeats), and the first of them are in Samples; for a small file Start is then where a reading
//! pass goes on after them in the file's text (none otherwise). False leaves the file to the strict
//! pass.
bool SurveyQuickly(const TXmlSurveyRequest& R, std::optional<uintmax_t> Size, pugi::xml_document& Samples,
                   int64_t& Records, std::optional<TRepeatSurvey>& Repeats, std::shared_ptr<const TXmlTextStart>& Start) {
  const std::vector<std::string>& Steps = R.Steps;
  const std::string& RecordName = R.RecordName;
  // A small file is read once: the check, the samples and the reading pass share its text.
  std::shared_ptr<const TXmlFileText> Whole;
  if (Size && *Size <= R.KeepTextMaxBytes) {
    try {
      Whole = std::make_shared<const TXmlFileText>(R.FileName);
    } catch (const std::exception& E) {
      // The strict pass reads the file and names what is wrong with it.
      TLog::Global().Debug(std::string("XmlReader.SurveyQuickly: ") + E.what());
      return false;
    }
  }
  // The quick check counts the records of the whole text, checking it; the repeated-children survey
  // of the source's options goes along (its own pass would read the file again).
  TRepeatSurveyor Surveyor(R.DataItem, std::max(R.Sublevel, 1));
  TSurveyorEvents Events(Surveyor);
  const std::optional<int64_t> Counted =
      Whole ? TXmlQuickCheck::CountRecords(Whole->View(), Steps, RecordName, R.Stop, &Events)
            : TXmlQuickCheck::CountRecords(R.FileName, Steps, RecordName, R.Stop, &Events);
  // Without records, the strict pass finds the container that says so.
  if (!Counted || *Counted == 0) return false;
  // The text is well-formed: the sample records come from the reading pass's parser, as every
  // later record does.
  const size_t Want = static_cast<size_t>(std::min<int64_t>(*Counted, R.SampleRecords));
  std::optional<TXmlRecordSplitter::TPlace> Place;
  try {
    // Without blank text that makes no value, as the reading pass parses its records.
    TXmlRecordSplitter Splitter(R.FileName, Whole, Steps, RecordName, nullptr, false);
    if (Splitter.NextRecords(Samples, Want) != Want) {
      // Fewer than counted: the file changed after the check (it is read again).
      Samples.reset();
      return false;
    }
    Place = Splitter.Place();
  } catch (const std::exception& E) {
    TLog::Global().Debug(std::string("XmlReader.SurveyQuickly: ") + E.what());
    Samples.reset();
    return false;
  }
  Records = *Counted;
  Repeats = Surveyor.Result();
  if (Whole && Place)
    Start = std::make_shared<const TXmlTextStart>(
        TXmlTextStart{std::move(Whole), std::move(*Place), static_cast<int>(Want)});
  return true;
}

}  // namespace

TXmlSurvey::TXmlSurvey() = default;
TXmlSurvey::~TXmlSurvey() = default;
TXmlSurvey::TXmlSurvey(TXmlSurvey&&) noexcept = default;
TXmlSurvey& TXmlSurvey::operator=(TXmlSurvey&&) noexcept = default;

TXmlSurvey SurveyXmlStream(const TXmlSurveyRequest& R) {
  const std::vector<std::string>& Steps = R.Steps;
  const std::string& RecordName = R.RecordName;
  const std::string& Stamp = R.Stamp;
  const uintmax_t Size = R.Size;
  const bool Head = R.HeadBytes > 0;
  TXmlSurvey Out;
  auto Samples = std::make_unique<pugi::xml_document>();
  pugi::xml_document Scratch;
  std::vector<std::string> Parts = R.RecordOn.empty() ? std::vector<std::string>() : RecordOnParts(R.RecordOn);
  std::vector<pugi::xml_node> Found;
  // The light scanner gets one try (it cannot follow every text), for a file the quick check
  // leaves undecided; a small file is checked and counted by this pass alone, which costs less
  // than counting it again and checking it behind.
  const bool SizeKnown = !Stamp.empty();
  bool LightCountTried = SizeKnown && Size < R.DeferredCheckMinBytes;
  std::optional<TRepeatSurvey> Repeats;
  int64_t Records = 0;
  int64_t Rows = 0;
  bool NoRoot = false;
  bool ToEnd = true;
  std::string ContainerName;
  // In head mode the records shown are kept as well; a path without a record name finds no
  // record, which would take a pass over the whole file to learn.
  const int Keep = Head ? std::max(R.HeadRecords, R.SampleRecords) : R.SampleRecords;
  const bool ScanRecords = !(Head && RecordName.empty());
  std::shared_ptr<const TXmlTextStart> Start;
  bool Quick = false;
  if (!Head && Parts.empty() && !RecordName.empty()) {
    // What the quick check leaves undecided the strict pass below judges, here or behind the
    // reading.
    Quick = SurveyQuickly(R, SizeKnown ? std::optional<uintmax_t>(Size) : std::nullopt, *Samples, Records, Repeats,
                          Start);
  }
  // A pass that ended on the stop answers nothing: the survey ends here, kept for nobody.
  const auto StopHere = [&] {
    if (R.Stop->load(std::memory_order_relaxed)) throw Exception("The check of \"" + R.FileName + "\" was stopped");
  };
  StopHere();
  if (!Quick) {
    try {
      TXmlRecordScan Scan(R.FileName, Steps, RecordName);
      while (ScanRecords) {
        StopHere();
        // The first records are kept for column discovery; later ones are built only to count
        // their record-on elements.
        bool Sample = Records < Keep;
        if (!Sample && Head && Scan.Offset() > static_cast<uint64_t>(R.HeadBytes)) {
          ToEnd = false;
          break;
        }
        if (!Sample && R.DeferredCheck && Parts.empty() && !LightCountTried && !Head) {
          LightCountTried = true;
          // The samples are in, from a text the quick check has left undecided: the light scanner
          // counts the records while the strict pass starts over on a thread of its own, to go on
          // behind the reading.
          auto Check = std::make_unique<TXmlCheckBehind>(R.FileName, Steps, RecordName, Stamp);
          std::optional<int64_t> Counted = CountRecordsLightly(R.FileName, Steps, RecordName, *R.Stop);
          StopHere();  // a stopped count answers the records found so far
          if (Counted) {
            Records = *Counted;
            Check->Expect(Records);
            Out.Check = std::move(Check);
            break;
          }
        }
        if (!Sample && !Parts.empty()) Scratch.reset();
        pugi::xml_node Into = Sample         ? pugi::xml_node(*Samples)
                              : Parts.empty() ? pugi::xml_node()
                                              : pugi::xml_node(Scratch);
        if (!Scan.NextRecord(Into)) {
          // The document ended within the sample records. When its only other elements are the
          // path down to them, the samples replay its elements for the repeated-children survey of
          // the source's options (which would read the file again).
          std::vector<std::string> Names;
          if (Sample && !Head && Parts.empty() && !RecordName.empty() &&
              Scan.OuterElements() == static_cast<int64_t>(Steps.size()) + 1 + Records) {
            Names.reserve(Steps.size() + 1);
            Names.push_back(Scan.RootName());
            Names.insert(Names.end(), Steps.begin(), Steps.end());
            Repeats = SurveyPathAndRecords(R.DataItem, R.Sublevel, Names, *Samples);
          }
          break;
        }
        ++Records;
        if (!Parts.empty()) Rows += std::max(SubRecordCountOf(Into.last_child(), Parts, Found), 1);
      }
      ContainerName = Scan.ContainerName();
      if (Records == 0 && RecordName.empty()) {
        // A path that names no record element reads the container itself as the one record.
        TXmlRecordScan ContainerScan(R.FileName, Steps, RecordName);
        ContainerScan.BuildContainer(*Samples, static_cast<uint64_t>(R.HeadBytes));
        ToEnd = !ContainerScan.Cut();
      }
    } catch (const EXmlNoRootElement&) {
      NoRoot = true;
    } catch (const EXmlPathMissing& E) {
      TLog::Global().Debug("XmlReader.LocateDataItemContainer: " + E.Message());
      throw;
    }
  }
  if (NoRoot || (!Samples->first_child() && RecordName.empty()))
    throw Exception("File \"" + R.FileName + "\" maybe not a valid XML file.");
  Out.Samples = std::move(Samples);
  Out.Records = Records;
  Out.Rows = Rows;
  Out.ToEnd = ToEnd;
  Out.ContainerName = std::move(ContainerName);
  Out.Repeats = std::move(Repeats);
  Out.Start = std::move(Start);
  return Out;
}

std::optional<int64_t> CheckAndCountXmlRecords(const std::string& FileName, const std::vector<std::string>& Steps,
                                                const std::string& RecordName, const std::atomic<bool>& Stop) {
  if (!RecordName.empty()) {
    std::optional<int64_t> Counted = TXmlQuickCheck::CountRecords(FileName, Steps, RecordName, &Stop);
    if (Counted) return Counted;
  }
  if (Stop.load()) return std::nullopt;
  // The strict parser judges what the quick check left undecided, and names what is wrong.
  TXmlRecordScan Scan(FileName, Steps, RecordName);
  const int64_t Found = Scan.CountRecords(Stop);
  if (Stop.load()) return std::nullopt;
  return RecordName.empty() ? 1 : Found;
}

std::optional<int64_t> CountXmlRows(const std::string& FileName, std::vector<std::string> Steps,
                                    const std::string& RecordName, const std::string& RecordOn,
                                    const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone) {
  std::vector<std::string> Parts = RecordOn.empty() ? std::vector<std::string>() : RecordOnParts(RecordOn);
  if (RecordName.empty() && Parts.empty()) return 1;
  try {
    if (RecordName.empty()) {
      // The container is the one record: its record-on elements, found as the records of a path
      // that goes on through the record-on path's steps.
      Steps.insert(Steps.end(), Parts.begin(), Parts.end() - 1);
      TXmlRecordScan Scan(FileName, Steps, Parts.back());
      const int64_t Found = Scan.CountRecords(Stop, BytesDone);
      if (Stop.load()) return std::nullopt;
      return std::max<int64_t>(Found, 1);
    }
    if (Parts.empty()) {
      try {
        TXmlRecordSplitter Splitter(FileName, Steps, RecordName);
        const int64_t Found = Splitter.CountRecords(&Stop, BytesDone, true);
        if (Stop.load()) return std::nullopt;
        return Found;
      } catch (const std::exception& E) {
        // The light scanner cannot follow this text (an internal DTD subset, or text that is not
        // well-formed): the strict parser counts, and names what is wrong.
        TLog::Global().Debug(std::string("XmlReader.CountAllRows: ") + E.what());
      }
      TXmlRecordScan Scan(FileName, Steps, RecordName);
      const int64_t Found = Scan.CountRecords(Stop, BytesDone);
      if (Stop.load()) return std::nullopt;
      return Found;
    }
    // Each record on its own, to count its record-on elements (at least one row a record).
    TXmlRecordScan Scan(FileName, Steps, RecordName);
    pugi::xml_document Record;
    std::vector<pugi::xml_node> Found;
    int64_t Rows = 0;
    for (int64_t Records = 1;; ++Records) {
      Record.reset();
      if (!Scan.NextRecord(Record)) break;
      Rows += std::max(SubRecordCountOf(Record.first_child(), Parts, Found), 1);
      if (Records % 1024 != 0) continue;
      if (BytesDone) BytesDone->store(Scan.BytesRead(), std::memory_order_relaxed);
      if (Stop.load(std::memory_order_relaxed)) return std::nullopt;
    }
    return Rows;
  } catch (const EXmlNoRootElement&) {
    throw Exception("File \"" + FileName + "\" maybe not a valid XML file.");
  } catch (const EXmlPathMissing&) {
    throw;
  }
}
