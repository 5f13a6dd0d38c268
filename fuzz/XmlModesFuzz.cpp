// The XML reader's ways of reading file bytes (see support/XmlReading.h for the input's form):
// streaming, which checks a plain text with the quick check and reads every record with the reading
// pass (other texts: the first records with the full parser), a head read that holds the whole file,
// which reads every record with the full parser, and document mode, which reads every record from
// one tree. All give the same verdict, and a file they read gives the same rows and values in each.
// The file is read once more with its records repeated past the first ten, so that every record
// shape also comes through the reading pass after the sample records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/XmlReader.h"
#include "support/FuzzSupport.h"
#include "support/XmlReading.h"
#include "text/Exception.h"

namespace {

enum class TMode { Streaming, WholeHead, Document };

//! The rows of File in one mode; false when the reader refuses it.
bool ReadInMode(const std::string& File, const FuzzSupport::TXmlInput& In, TMode Mode,
                std::vector<std::string>& Values) {
  // The cache knows a file by its time stamp and size; each reading parses it anew.
  TXmlDocCache::Clear();
  TXmlReader R;
  R.SetStreaming(Mode != TMode::Document);
  if (Mode == TMode::WholeHead) R.SetHeadLimit(int64_t{1} << 40, 1 << 30);
  try {
    FuzzSupport::SetUpXmlReader(R, File, In);
    FuzzSupport::ReadEveryRow(R, Values);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void CompareModes(const std::string& File, const FuzzSupport::TXmlInput& In) {
  std::vector<std::string> Streamed, Head, Document;
  const bool StreamRead = ReadInMode(File, In, TMode::Streaming, Streamed);
  const bool HeadRead = ReadInMode(File, In, TMode::WholeHead, Head);
  const bool DocumentRead = ReadInMode(File, In, TMode::Document, Document);
  FUZZ_CHECK(StreamRead == DocumentRead);
  FUZZ_CHECK(HeadRead == DocumentRead);
  if (StreamRead) FUZZ_CHECK(Streamed == Document);
  if (HeadRead) FUZZ_CHECK(Head == Document);
}

//! The text between the root element's start tag and its end tag, repeated so that the root holds
//! more than ten times what it held: empty when the text has no such simple shape.
std::string RepeatRootContent(std::string_view Text) {
  const size_t Open = Text.find('<');
  if (Open == std::string_view::npos || Open + 1 >= Text.size() || Text[Open + 1] == '?' || Text[Open + 1] == '!')
    return "";
  const size_t OpenEnd = Text.find('>', Open);
  const size_t Close = Text.rfind("</");
  if (OpenEnd == std::string_view::npos || Close == std::string_view::npos || Close <= OpenEnd) return "";
  const std::string_view Content = Text.substr(OpenEnd + 1, Close - OpenEnd - 1);
  std::string Out(Text.substr(0, OpenEnd + 1));
  for (int I = 0; I < 11; ++I) Out += Content;
  Out += Text.substr(Close);
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const FuzzSupport::TXmlInput In =
      FuzzSupport::TakeXmlInput(std::string_view(reinterpret_cast<const char*>(Data), Size));
  static const std::string File = FuzzSupport::ScratchFile("modes.xml");
  FuzzSupport::WriteFile(File, In.File);
  CompareModes(File, In);
  const std::string Repeated = RepeatRootContent(In.File);
  if (!Repeated.empty()) {
    FuzzSupport::WriteFile(File, Repeated);
    CompareModes(File, In);
  }
  return 0;
}
