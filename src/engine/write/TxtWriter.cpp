#include "engine/write/TxtWriter.h"

void TTxtWriter::BeforeWork() {
  OpenStream();
  if (!WriteHeader || AppendToExisting) return;
  std::string Header;
  for (size_t I = 0; I < FieldNames.size(); ++I) {
    Header += QuoteChar + FieldNames[I] + QuoteChar;
    if (I + 1 < FieldNames.size() || TrailingDelimiter) Header += Delimiter;
  }
  Header += "\r\n";
  WriteText(Header);
}

bool TTxtWriter::IsNumericSource(int Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= SourceFieldNames.size()) return false;
  auto It = FieldTypes.find(SourceFieldNames[Index]);
  return It != FieldTypes.end() && IsNumericFieldType(It->second);
}

void TTxtWriter::AppendQuoted(const std::string& Value) {
  // Room for the value at once: a line grown a character at a time would hold up to twice a large
  // value's size while it doubles.
  FLine.reserve(FLine.size() + Value.size() + 2 * QuoteChar.size() + 1);
  FLine += QuoteChar;
  const bool DoubleQuotes = QuoteChar == "\"";
  for (char C : Value) {
    if (C == '"' && DoubleQuotes) {
      FLine += "\"\"";
    } else if (ReplaceLineBreaks && C == '\r') {
      FLine += ' ';
    } else if (ReplaceLineBreaks && C == '\n') {
      continue;
    } else {
      FLine += C;
    }
  }
  FLine += QuoteChar;
}

void TTxtWriter::SetValue(int Index, const std::string& Value) {
  if (!QuoteAll && IsNumericSource(Index))
    FLine += Value;
  else
    AppendQuoted(Value);
  const bool Last = static_cast<size_t>(Index) + 1 >= FieldNames.size();
  if (!Last || TrailingDelimiter) FLine += Delimiter;
}

void TTxtWriter::Write() {
  FLine += "\r\n";
  WriteText(FLine);
}
