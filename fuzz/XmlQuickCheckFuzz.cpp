// The quick well-formedness check against the strict parser on any bytes: a text the quick check
// calls well-formed is one the strict parser accepts, with the same elements in the same order. The
// text is handed over in a buffer of its own size, so that a byte read past its end shows under the
// sanitizers.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "source/XmlQuickCheck.h"
#include "source/XmlStream.h"
#include "support/FuzzSupport.h"
#include "text/Exception.h"

namespace {

//! The element events as one string: "+name" per start, "-" per end.
class TQuickEvents : public TXmlQuickCheck::THandler {
public:
  bool StartElement(std::string_view Name) override {
    Events += "+";
    Events += Name;
    return true;
  }
  bool EndElement() override {
    Events += "-";
    return true;
  }
  std::string Events;
};

class TStrictEvents : public TXmlEventHandler {
public:
  void StartElement(const char* Name, const char**) override {
    Events += "+";
    Events += Name;
  }
  void EndElement() override { Events += "-"; }
  void Text(const char*, int) override {}
  std::string Events;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Own = std::make_unique<char[]>(Size);
  if (Size > 0) std::memcpy(Own.get(), Data, Size);
  const std::string_view Text(Own.get(), Size);
  TQuickEvents Quick;
  TXmlQuickCheck Check(Text);
  if (Check.Run(Quick) != TXmlQuickCheck::TVerdict::WellFormed) return 0;
  TStrictEvents Strict;
  bool Accepted = true;
  try {
    TXmlStreamParser Parser(Text, "input.xml", Strict);
    while (Parser.Run()) {
    }
  } catch (const Exception&) {
    Accepted = false;
  }
  FUZZ_CHECK(Accepted);
  FUZZ_CHECK(Quick.Events == Strict.Events);
  return 0;
}
