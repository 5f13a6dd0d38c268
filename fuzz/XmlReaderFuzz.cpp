// The XML reader on file bytes (see support/XmlReading.h for the input's form). Every row and every
// value is read the way the record loop does, and the root-name helper reads the same file.
#include <string>
#include <string_view>
#include <vector>

#include "source/XmlReader.h"
#include "support/FuzzSupport.h"
#include "support/XmlReading.h"
#include "text/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const FuzzSupport::TXmlInput In =
      FuzzSupport::TakeXmlInput(std::string_view(reinterpret_cast<const char*>(Data), Size));
  static const std::string File = FuzzSupport::ScratchFile("input.xml");
  FuzzSupport::WriteFile(File, In.File);
  // The cache knows a file by its time stamp and size; each input is a new document.
  TXmlDocCache::Clear();

  try {
    (void)GetXmlRootName(File);
  } catch (const Exception&) {
  }
  TXmlReader R, Deferred;
  try {
    for (TXmlReader* Each : {&R, &Deferred}) FuzzSupport::SetUpXmlReader(*Each, File, In);
  } catch (const Exception&) {
    return 0;
  }
  std::vector<std::string> Values;
  bool Read = false;
  try {
    FuzzSupport::ReadEveryRow(R, Values);
    Read = true;
  } catch (const Exception&) {
  }
  // With the check behind the reading the same file gives the same rows and the same verdict: what
  // the full pass refuses fails at Open, while reading or when the check is awaited.
  Deferred.SetDeferredCheck(true);
  std::vector<std::string> DeferredValues;
  bool DeferredRead = false;
  try {
    FuzzSupport::ReadEveryRow(Deferred, DeferredValues, false);
    Deferred.AwaitCheck();
    DeferredRead = true;
  } catch (const Exception&) {
  }
  FUZZ_CHECK(DeferredRead == Read);
  if (Read) FUZZ_CHECK(DeferredValues == Values);
  try {
    R.FetchChildNames();
  } catch (const Exception&) {
  }
  return 0;
}
