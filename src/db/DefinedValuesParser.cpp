/*
 * Splits a text into lines, collects the words of its DEFINE lines and replaces each "&&name" that
 * has a definition by its value, giving back the text with its own line break style. SetText fills
 * the line list, CollectDefinitions fills the definitions from it, and ReplaceDefinedValues reads
 * both. Substitute runs the three in that order; replacing before collecting returns the text
 * unchanged.
 */
#include "db/DefinedValuesParser.h"

#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

constexpr std::string_view DEFINE_WORD = "DEFINE";
constexpr std::string_view VARIABLE_MARK = "&&";

// Bytes of 0x80 and above count as name characters, so a UTF-8 name runs through its multibyte
// letters.
bool IsNameChar(unsigned char C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_' || C >= 0x80;
}

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

// Removes every blank right before and right after "=".
std::string JoinAroundEquals(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '=') {
      while (!Out.empty() && Out.back() == ' ') Out.pop_back();
      Out += '=';
      while (I + 1 < S.size() && S[I + 1] == ' ') ++I;
      continue;
    }
    Out += S[I];
  }
  return Out;
}

}  // namespace

void TDefinedValuesParser::SetText(std::string_view Text) {
  FLines.Clear();
  // One CRLF anywhere makes CRLF the break for every line on output, and each line loses a final
  // CR below, so mixed breaks come back uniform.
  FLineBreak = Text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  // Kept apart because the loop adds no empty line after a final break: "a\nb\n" gives the lines
  // "a" and "b".
  FTrailingBreak = !Text.empty() && Text.back() == '\n';
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    FLines.Add(std::string(Line));
    Start = End + 1;
  }
}

std::string TDefinedValuesParser::Text() const {
  std::string Out;
  for (int I = 0; I < FLines.Count(); ++I) {
    if (I > 0) Out += FLineBreak;
    Out += FLines.Strings(I);
  }
  if (FTrailingBreak) Out += FLineBreak;
  return Out;
}

TStringList TDefinedValuesParser::SplitDefinition(std::string_view Match) {
  const std::string S = JoinAroundEquals(Match);
  TStringList Words;
  size_t I = 0;
  while (I < S.size()) {
    while (I < S.size() && IsBlank(S[I])) ++I;
    if (I >= S.size()) break;
    // An empty quoted part at the start of a word is skipped.
    if (S.compare(I, 2, "\"\"") == 0 && (I + 2 >= S.size() || S[I + 2] != '"')) {
      I += 2;
      continue;
    }
    std::string Word;
    while (I < S.size() && !IsBlank(S[I])) {
      if (S[I] != '"') {
        Word += S[I++];
        continue;
      }
      // A quoted part: up to the closing quote, a doubled quote standing for one.
      ++I;
      // Blanks inside quotes stay in the word and an unclosed quote runs to the end: DEFINE a="x
      // y" gives DEFINE and a=x y.
      while (I < S.size()) {
        if (S[I] == '"') {
          if (I + 1 < S.size() && S[I + 1] == '"') {
            Word += '"';
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Word += S[I++];
      }
    }
    if (!Word.empty()) Words.Add(std::move(Word));
  }
  return Words;
}

void TDefinedValuesParser::CollectDefinitions() {
  FDefinitions.Clear();
  for (const std::string& Line : FLines.Items()) {
    // Only the first DEFINE of a line counts, matched case-sensitively wherever it stands; all its
    // words, DEFINE included, are added.
    const size_t At = Line.find(DEFINE_WORD);
    if (At == std::string::npos) continue;
    const TStringList Words = SplitDefinition(std::string_view(Line).substr(At));
    for (const std::string& W : Words.Items()) FDefinitions.Add(W);
  }
}

std::optional<std::string> TDefinedValuesParser::FindValue(std::string_view Name) const {
  for (int I = 0; I < FDefinitions.Count(); ++I) {
    const std::string& W = FDefinitions.Strings(I);
    const size_t Eq = W.find('=');
    if (Eq != std::string::npos && SameText(std::string_view(W).substr(0, Eq), Name)) {
      // The value is everything after the first "=", so "a=b=c" defines a as "b=c".
      return W.substr(Eq + 1);
    }
  }
  return std::nullopt;
}

std::string TDefinedValuesParser::ReplaceDefinedValues() const {
  const std::string Source = Text();
  if (FDefinitions.Empty()) return Source;
  std::string Out;
  Out.reserve(Source.size());
  size_t I = 0;
  while (I < Source.size()) {
    const size_t Mark = Source.find(VARIABLE_MARK, I);
    if (Mark == std::string::npos) break;
    size_t End = Mark + VARIABLE_MARK.size();
    while (End < Source.size() && IsNameChar(static_cast<unsigned char>(Source[End]))) ++End;
    const std::string_view Name(Source.data() + Mark + VARIABLE_MARK.size(), End - Mark - VARIABLE_MARK.size());
    Out.append(Source, I, Mark - I);
    // A bare "&&" or undefined name is copied back, and scanning resumes after it, so a
    // substituted value is never scanned for marks.
    const std::optional<std::string> Value = Name.empty() ? std::nullopt : FindValue(Name);
    if (Value)
      Out += *Value;
    else
      Out.append(Source, Mark, End - Mark);
    I = End;
  }
  Out.append(Source, I, std::string::npos);
  return Out;
}

std::string TDefinedValuesParser::Substitute(std::string_view Text) {
  TDefinedValuesParser P(Text);
  P.CollectDefinitions();
  return P.ReplaceDefinedValues();
}
