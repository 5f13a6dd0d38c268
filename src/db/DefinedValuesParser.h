#pragma once
// Substitution variables of a query text: DEFINE lines give name=value definitions, and every
// "&&name" of the text whose name has a definition is replaced by its value. Variables without a
// definition stay in the text (the script's own macro prompt asks for them later).
//
// A DEFINE line is read from the word DEFINE (upper case) to the end of its line: blanks around
// "=" are dropped, the rest is split into blank-separated words (a double-quoted part belongs to
// its word with the quotes dropped, a doubled quote inside it stands for one quote), and every
// word of the form name=value is a definition; the first definition of a name wins.
#include <optional>
#include <string>
#include <string_view>

#include "text/StringList.h"

class TDefinedValuesParser {
public:
  explicit TDefinedValuesParser(std::string_view Text = {}) { SetText(Text); }

  //! The text worked on, split into lines.
  void SetText(std::string_view Text);
  const TStringList& Lines() const { return FLines; }
  std::string Text() const;

  //! Rebuilds the definition list from the DEFINE lines of the text.
  void CollectDefinitions();
  //! Every word of the DEFINE lines in order; name=value words are the definitions.
  const TStringList& Definitions() const { return FDefinitions; }

  //! The text with each "&&name" that has a definition replaced by its value; a name is the
  //! longest run of letters, digits and "_" after "&&".
  std::string ReplaceDefinedValues() const;

  //! CollectDefinitions and ReplaceDefinedValues over Text.
  static std::string Substitute(std::string_view Text);
  //! The words of one DEFINE match (from "DEFINE" to the line end), as collected.
  static TStringList SplitDefinition(std::string_view Match);

  //! The value of the first definition of Name (without regard to case).
  std::optional<std::string> FindValue(std::string_view Name) const;

private:
  TStringList FLines;
  std::string FLineBreak = "\n";
  bool FTrailingBreak = false;
  TStringList FDefinitions;
};
