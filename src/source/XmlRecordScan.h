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
  TXmlRecordScan(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName);

  //! Goes on to the next record. With a Parent its tree is appended to Parent; without, the record
  //! is passed over. False when no record is left: the rest of the document has then been checked.
  bool NextRecord(pugi::xml_node Parent);

  //! Parses the rest of the document and answers the number of records in it. Stop is looked at
  //! every CHECK_STOP_RECORDS records: true ends the pass early (the answer is then incomplete).
  int64_t CountRecords(const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone = nullptr);

  //! The name of the element the data item path leads to, once the parse has passed its start.
  const std::string& ContainerName() const { return FContainerName; }

  //! Parses the whole document; the container's tree is appended to Parent. With HeadBytes, the
  //! parse ends at the first element end within the container past that many bytes of the file
  //! (Cut then tells so), leaving the elements read so far.
  void BuildContainer(pugi::xml_node Parent, uint64_t HeadBytes = 0);

  //! Parses the whole document and answers the names of the container's child elements as runs of
  //! equal names: (name, length) in document order. With HeadBytes, the parse ends at the first
  //! element that starts past that many bytes of the file (Cut then tells so).
  std::vector<std::pair<std::string, int>> ChildRuns(uint64_t HeadBytes = 0);

  //! The name of the root element, once the parse has passed its start.
  const std::string& RootName() const { return FRootName; }
  //! Elements the parse has met outside the record trees it built: the root, the path's elements,
  //! the record elements themselves, and everything else (a record passed over counts with its
  //! elements).
  int64_t OuterElements() const { return FOuterElements; }

  //! A head-bounded BuildContainer or ChildRuns stopped before the end of the document.
  bool Cut() const { return FCut; }
  //! Bytes of the file read so far (a piece ahead of the parse).
  uint64_t BytesRead() const { return FParser.BytesRead(); }
  //! Where the parse has got to in the text.
  uint64_t Offset() const { return FParser.Offset(); }

  void StartElement(const char* Name, const char** Attributes) override;
  void EndElement() override;
  void Text(const char* Data, int Length) override { FBuilder.Text(Data, Length); }

private:
  enum class TMode { Records, Container, ChildNames, Count };
  static constexpr int64_t CHECK_STOP_RECORDS = 4096;

  //! Past the head of a head-bounded parse: the parse stops (Cut).
  bool PastHead();

  void ContainerStarts(const char* Name, const char** Attributes);
  void BeginBuilding(pugi::xml_node Parent, const char* Name, const char** Attributes);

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
  std::string FRootName;
  int64_t FOuterElements = 0;
  int64_t FCounted = 0;
  const std::atomic<bool>* FStop = nullptr;
  std::atomic<uint64_t>* FBytesDone = nullptr;
  uint64_t FHeadBytes = 0;
  bool FCut = false;
};
