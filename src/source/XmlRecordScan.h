#pragma once
// The strict reading pass over an XML file along the data item path (private to source/).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "source/XmlStream.h"
#include "text/Exception.h"

//! Names mostly differ in their first character: that test spares most calls of strcmp.
inline bool SameName(const char* A, const char* B) { return A[0] == B[0] && std::strcmp(A, B) == 0; }

//! A step of the data item path names no child element.
class EXmlPathMissing : public Exception {
public:
  using Exception::Exception;
};

//! One pass over a file that follows the data item path as document mode does (the first child of
//! each step's name, the root standing for the first step) and answers the record elements below
//! the container one at a time, as trees or skipped, or the container itself, or the names of the
//! container's children. A step that names no child fails like document mode.
class TXmlRecordScan : public TXmlEventHandler {
public:
  TXmlRecordScan(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName)
      : FParser(FileName, *this), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
        FFound(FSteps.size() + 1, false) {
    FParser.SetTextEnabled(false);
  }

  //! Goes on to the next record. With a Parent its tree is appended to Parent; without, the record
  //! is passed over. False when no record is left: the rest of the document has then been checked.
  bool NextRecord(pugi::xml_node Parent) {
    FMode = TMode::Records;
    FInto = Parent;
    FGot = false;
    while (!FGot)
      if (!FParser.Run()) return false;
    return true;
  }

  //! Parses the rest of the document and answers the number of records in it. Stop is looked at
  //! every CHECK_STOP_RECORDS records: true ends the pass early (the answer is then incomplete).
  int64_t CountRecords(const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone = nullptr) {
    FMode = TMode::Count;
    FStop = &Stop;
    FBytesDone = BytesDone;
    while (FParser.Run() && !Stop.load(std::memory_order_relaxed)) {
    }
    if (BytesDone) BytesDone->store(FParser.BytesRead(), std::memory_order_relaxed);
    return FCounted;
  }

  //! The name of the element the data item path leads to, once the parse has passed its start.
  const std::string& ContainerName() const { return FContainerName; }

  //! Parses the whole document; the container's tree is appended to Parent. With HeadBytes, the
  //! parse ends at the first element end within the container past that many bytes of the file
  //! (Cut then tells so), leaving the elements read so far.
  void BuildContainer(pugi::xml_node Parent, uint64_t HeadBytes = 0) {
    FMode = TMode::Container;
    FInto = Parent;
    FHeadBytes = HeadBytes;
    while (!FCut && FParser.Run()) {
    }
  }

  //! Parses the whole document and answers the names of the container's child elements as runs of
  //! equal names: (name, length) in document order. With HeadBytes, the parse ends at the first
  //! element that starts past that many bytes of the file (Cut then tells so).
  std::vector<std::pair<std::string, int>> ChildRuns(uint64_t HeadBytes = 0) {
    FMode = TMode::ChildNames;
    FHeadBytes = HeadBytes;
    while (!FCut && FParser.Run()) {
    }
    return std::move(FRuns);
  }

  //! A head-bounded BuildContainer or ChildRuns stopped before the end of the document.
  bool Cut() const { return FCut; }
  //! Bytes of the file read so far (a piece ahead of the parse).
  uint64_t BytesRead() const { return FParser.BytesRead(); }
  //! Where the parse has got to in the text.
  uint64_t Offset() const { return FParser.Offset(); }

  void StartElement(const char* Name, const char** Attributes) override {
    int D = ++FDepth;
    if (FBuilder.Building()) {
      FBuilder.StartElement(Name, Attributes);
      return;
    }
    int Steps = static_cast<int>(FSteps.size());
    if (D == 0) {
      FPathDepth = 0;
      if (Steps == 0) ContainerStarts(Name, Attributes);
      return;
    }
    if (FMode == TMode::ChildNames && PastHead()) return;
    if (FPathDepth != D - 1) return;
    if (D - 1 < Steps) {
      if (!FFound[static_cast<size_t>(D - 1)] && SameName(Name, FSteps[static_cast<size_t>(D - 1)].c_str())) {
        FFound[static_cast<size_t>(D - 1)] = true;
        FPathDepth = D;
        if (D == Steps) ContainerStarts(Name, Attributes);
      }
      return;
    }
    // A child of the container.
    if (FMode == TMode::ChildNames) {
      if (!FRuns.empty() && FRuns.back().first == Name) ++FRuns.back().second;
      else FRuns.emplace_back(Name, 1);
    } else if (FMode == TMode::Count && !FRecordName.empty() && SameName(Name, FRecordName.c_str())) {
      if (++FCounted % CHECK_STOP_RECORDS == 0) {
        if (FBytesDone) FBytesDone->store(FParser.BytesRead(), std::memory_order_relaxed);
        if (FStop->load(std::memory_order_relaxed)) FParser.Pause();
      }
    } else if (FMode == TMode::Records && !FRecordName.empty() && SameName(Name, FRecordName.c_str())) {
      if (FInto) {
        BeginBuilding(FInto, Name, Attributes);
      } else {
        FGot = true;
        FParser.Pause();
      }
    }
  }

  void EndElement() override {
    int D = FDepth--;
    if (FBuilder.Building() && FBuilder.EndElement()) {
      FParser.SetTextEnabled(false);
      if (FMode == TMode::Records) {
        FGot = true;
        FParser.Pause();
      }
    }
    // A head-bounded container ends at the first element end past the head.
    if (FMode == TMode::Container && FBuilder.Building() && PastHead()) return;
    if (FPathDepth == D) {
      if (D < static_cast<int>(FSteps.size()) && !FFound[static_cast<size_t>(D)])
        throw EXmlPathMissing("List index out of bounds (0)");
      FPathDepth = D - 1;
    }
  }

  void Text(const char* Data, int Length) override { FBuilder.Text(Data, Length); }

private:
  enum class TMode { Records, Container, ChildNames, Count };
  static constexpr int64_t CHECK_STOP_RECORDS = 4096;

  //! Past the head of a head-bounded parse: the parse stops (Cut).
  bool PastHead() {
    if (FHeadBytes == 0 || FParser.Offset() <= FHeadBytes) return false;
    FCut = true;
    FParser.Pause();
    return true;
  }

  void ContainerStarts(const char* Name, const char** Attributes) {
    FContainerName = Name;
    if (FMode == TMode::Container) BeginBuilding(FInto, Name, Attributes);
  }

  void BeginBuilding(pugi::xml_node Parent, const char* Name, const char** Attributes) {
    FBuilder.Begin(Parent);
    FBuilder.StartElement(Name, Attributes);
    FParser.SetTextEnabled(true);
  }

  TXmlStreamParser FParser;
  std::vector<std::string> FSteps;  // FSteps[d]: the name of the step child below depth d
  std::string FRecordName;
  std::vector<bool> FFound;         // the on-path element at depth d has met its step child
  int FDepth = -1;
  int FPathDepth = -1;              // depth of the deepest open element on the path
  TMode FMode = TMode::Records;
  pugi::xml_node FInto;
  bool FGot = false;
  TXmlTreeBuilder FBuilder;
  std::vector<std::pair<std::string, int>> FRuns;
  std::string FContainerName;
  int64_t FCounted = 0;
  const std::atomic<bool>* FStop = nullptr;
  std::atomic<uint64_t>* FBytesDone = nullptr;
  uint64_t FHeadBytes = 0;
  bool FCut = false;
};
