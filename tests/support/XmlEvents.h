#pragma once
// The quick well-formedness check set beside the strict parser: the element events each reports for
// a text, written as one string ("+name" per start, "-" per end), so that the two can be compared.
#include <optional>
#include <string>
#include <string_view>

#include "source/XmlQuickCheck.h"
#include "source/XmlStream.h"
#include "text/Exception.h"

namespace XmlEvents {

//! The quick check's element events as one string.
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

//! The strict parser's element events as one string.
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

//! The strict parser's events, or nothing when it refuses the text.
inline std::optional<std::string> Strict(std::string_view Xml) {
  TStrictEvents H;
  try {
    TXmlStreamParser P(Xml, "text.xml", H);
    while (P.Run()) {
    }
    return H.Events;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

//! The quick check's verdict on Xml; its events in *Events when given.
inline TXmlQuickCheck::TVerdict Quick(std::string_view Xml, std::string* Events = nullptr) {
  TQuickEvents H;
  TXmlQuickCheck Check{Xml};
  const TXmlQuickCheck::TVerdict V = Check.Run(H);
  if (Events) *Events = H.Events;
  return V;
}

}  // namespace XmlEvents
