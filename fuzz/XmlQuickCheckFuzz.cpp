// The quick well-formedness check against the strict parser on any bytes: a text the quick check
// calls well-formed is one the strict parser accepts, with the same elements in the same order. The
// text is handed over in a buffer of its own size, so that a byte read past its end shows under the
// sanitizers.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "source/XmlQuickCheck.h"
#include "support/FuzzSupport.h"
#include "support/XmlEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto Own = std::make_unique<char[]>(Size);
  if (Size > 0) std::memcpy(Own.get(), Data, Size);
  const std::string_view Text(Own.get(), Size);
  std::string Events;
  if (XmlEvents::Quick(Text, &Events) != TXmlQuickCheck::TVerdict::WellFormed) return 0;
  const std::optional<std::string> Strict = XmlEvents::Strict(Text);
  FUZZ_CHECK(Strict.has_value());
  FUZZ_CHECK(Events == *Strict);
  return 0;
}
