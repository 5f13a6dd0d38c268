// The text of a tnsnames.ora file: the aliases it defines.
#include <string>

#include "logon/OracleClient.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TStringList List;
  ParseTnsNames(Text, List);
  for (int I = 0; I < List.Count(); ++I) FUZZ_CHECK(!List.Strings(I).empty());
  return 0;
}
