/*
 * Runs one streaming parse through these callbacks, and each public call picks the mode before it
 * resumes the parser: building record trees or passing over records, counting records, building
 * the container, or listing the container's child names. StartElement follows the path. An element
 * joins it only when its parent is the deepest open on-path element and it is the first child with
 * that depth's step name. The elements one level below the last step are the container's children.
 * Callbacks pause the parser to hand control back, so each call goes on from where the last one
 * stopped.
 */
#include "source/XmlRecordScan.h"

TXmlRecordScan::TXmlRecordScan(const std::string& FileName, std::vector<std::string> Steps, std::string RecordName)
    : FParser(FileName, *this), FSteps(std::move(Steps)), FRecordName(std::move(RecordName)),
      FFound(FSteps.size() + 1, false) {
  // Text events are only needed inside a tree being built. BeginBuilding turns them on, and the
  // end of that tree turns them off again.
  FParser.SetTextEnabled(false);
}

bool TXmlRecordScan::NextRecord(pugi::xml_node Parent) {
  FMode = TMode::Records;
  FInto = Parent;
  FGot = false;
  // Run returns after a pause or at the end of the text. The callback that completes or meets the
  // record sets FGot, so a false Run means the document ended with no further record.
  while (!FGot)
    if (!FParser.Run()) return false;
  return true;
}

int64_t TXmlRecordScan::CountRecords(const std::atomic<bool>& Stop, std::atomic<uint64_t>* BytesDone) {
  FMode = TMode::Count;
  FStop = &Stop;
  FBytesDone = BytesDone;
  // Stop is only read when StartElement pauses, which happens every CHECK_STOP_RECORDS records, so
  // a stop request takes effect at one of those pauses.
  while (FParser.Run() && !Stop.load(std::memory_order_relaxed)) {
  }
  if (BytesDone) BytesDone->store(FParser.BytesRead(), std::memory_order_relaxed);
  return FCounted;
}

void TXmlRecordScan::BuildContainer(pugi::xml_node Parent, uint64_t HeadBytes) {
  FMode = TMode::Container;
  FInto = Parent;
  FHeadBytes = HeadBytes;
  while (!FCut && FParser.Run()) {
  }
}

std::vector<std::pair<std::string, int>> TXmlRecordScan::ChildRuns(uint64_t HeadBytes) {
  FMode = TMode::ChildNames;
  FHeadBytes = HeadBytes;
  while (!FCut && FParser.Run()) {
  }
  return std::move(FRuns);
}

void TXmlRecordScan::StartElement(const char* Name, const char** Attributes) {
  // Depth starts at -1, so the root is at 0, a container below S steps is at depth S, and its
  // children are at S + 1.
  int D = ++FDepth;
  if (FBuilder.Building()) {
    FBuilder.StartElement(Name, Attributes);
    return;
  }
  ++FOuterElements;
  int Steps = static_cast<int>(FSteps.size());
  if (D == 0) {
    FPathDepth = 0;
    FRootName = Name;
    if (Steps == 0) ContainerStarts(Name, Attributes);
    return;
  }
  if (FMode == TMode::ChildNames && PastHead()) return;
  // Only a child of the deepest open on-path element can extend the path or be a container child.
  if (FPathDepth != D - 1) return;
  if (D - 1 < Steps) {
    // FFound is never reset, so only the first element with a step's name at that depth joins the
    // path.
    if (!FFound[static_cast<size_t>(D - 1)] && SameName(Name, FSteps[static_cast<size_t>(D - 1)].c_str())) {
      FFound[static_cast<size_t>(D - 1)] = true;
      FPathDepth = D;
      if (D == Steps) ContainerStarts(Name, Attributes);
    }
    return;
  }
  // A child of the container.
  if (FMode == TMode::ChildNames) {
    // Adjacent equal names lengthen the last run: children a, a, b, a give (a,2), (b,1), (a,1).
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

void TXmlRecordScan::EndElement() {
  int D = FDepth--;
  // The builder answers true when the tree it began, a record or the container, has closed.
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
    // An on-path element that closes before its step child was found means the path cannot be
    // followed, and the parse fails there.
    if (D < static_cast<int>(FSteps.size()) && !FFound[static_cast<size_t>(D)])
      throw EXmlPathMissing("List index out of bounds (0)");
    FPathDepth = D - 1;
  }
}

bool TXmlRecordScan::PastHead() {
  // HeadBytes 0 means no bound. Once past it, FCut stays set and ends the BuildContainer and
  // ChildRuns loops.
  if (FHeadBytes == 0 || FParser.Offset() <= FHeadBytes) return false;
  FCut = true;
  FParser.Pause();
  return true;
}

void TXmlRecordScan::ContainerStarts(const char* Name, const char** Attributes) {
  FContainerName = Name;
  if (FMode == TMode::Container) BeginBuilding(FInto, Name, Attributes);
}

void TXmlRecordScan::BeginBuilding(pugi::xml_node Parent, const char* Name, const char** Attributes) {
  FBuilder.Begin(Parent);
  FBuilder.StartElement(Name, Attributes);
  FParser.SetTextEnabled(true);
}
