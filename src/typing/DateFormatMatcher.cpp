#include "typing/DateFormatMatcher.h"

#include "text/TextUtil.h"
#include "typing/TableStruct.h"

TDateFormatParser* TDateFormatMatcher::Parser() { return nullptr; }

std::string TDateFormatMatcher::MatchColumn(int Index, const TSampleRows& Rows) {
  TDateFormatParser* P = Parser();
  return P ? P->DetectColumnFormat(Rows, Index) : std::string();
}

bool TDateFormatMatcher::IsActive() { return false; }

bool TDateFormatMatcher::IsDateColumn(const std::string&) { return false; }

std::string TDateFormatMatcher::SuggestFormat(const std::string& Name, int Index, const TSampleRows& Rows) {
  if (!IsActive() || !IsDateColumn(Name) || !Parser()) return "";
  return MatchColumn(Index, Rows);
}

const TStringList& TDateFormatMatcher::FormatChoices() {
  TDateFormatParser* P = Parser();
  return P ? P->FormatChoices() : FNoChoices;
}

TDateFormatParser* TTableDateFormatMatcher::Parser() {
  return FTableStruct ? &FTableStruct->DateFormatParser() : nullptr;
}

bool TTableDateFormatMatcher::IsDateColumn(const std::string& Name) {
  return FTableStruct && FTableStruct->IsDateField(Name);
}

TDateFormatParser* TFileDateFormatMatcher::Parser() {
  return FTableStruct ? &FTableStruct->DateFormatParser() : nullptr;
}

std::string TFileDateFormatMatcher::MatchColumn(int Index, const TSampleRows& Rows) {
  TDateFormatParser* P = Parser();
  if (!P) return "";
  const std::string F = P->DetectColumnFormatRaw(Rows, Index);
  const std::string Upper = TextUtil::UpperCase(F);
  if (Upper == "CANNOT DETECT" || Upper.find("EXCEL") != std::string::npos || F == "yyyymm") return "";
  return P->TranslateFormat(F);
}
