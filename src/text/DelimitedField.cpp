/*
 * Writes one field of delimited text, quoting only values that would otherwise break the field or
 * the record.
 */
#include "text/DelimitedField.h"

void AppendDelimitedField(std::string& Out, std::string_view Value, char Separator) {
  if (Value.find_first_of(std::string{Separator, '"', '\r', '\n'}) == std::string_view::npos) {
    Out.append(Value);
    return;
  }
  Out += '"';
  for (const char C : Value) {
    // Each quote is doubled, so a"b comes out as "a""b".
    if (C == '"') Out += '"';
    Out += C;
  }
  Out += '"';
}

std::string DelimitedField(std::string_view Value, char Separator) {
  std::string Out;
  AppendDelimitedField(Out, Value, Separator);
  return Out;
}
