/*
 * Turns a forward-only result backend's text values into typed values and tracks the current row.
 * Attach builds one TField per column and steps to the first row; Next advances until Eof. Each
 * TField reads its owner's shared FResult at its column index, so its value is always that of the
 * dataset's current row, and it reads as null once the dataset is closed or past its end.
 */
#include "db/DataSet.h"

#include <charconv>
#include <cstdlib>

#include "db/DBError.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

// Reads "yyyy-mm-dd[ hh:nn:ss[.f...]][ +hh:mm]" (also with "T" between date and time).
bool ParseTimeStamp(std::string_view S, TSQLTimeStampOffset& T) {
  // Reads exactly Digits decimal digits at P into Out and advances P; short text or a non-digit
  // fails without moving P.
  auto Num = [&](size_t& P, int Digits, int& Out) {
    if (P + Digits > S.size()) return false;
    int V = 0;
    for (int I = 0; I < Digits; ++I) {
      const char C = S[P + I];
      if (C < '0' || C > '9') return false;
      V = V * 10 + (C - '0');
    }
    Out = V;
    P += Digits;
    return true;
  };
  size_t P = 0;
  if (!Num(P, 4, T.Year) || P >= S.size() || S[P++] != '-' || !Num(P, 2, T.Month) || P >= S.size() ||
      S[P++] != '-' || !Num(P, 2, T.Day))
    return false;
  // Date-only text ends here, leaving the time fields at their zero defaults.
  if (P == S.size()) return true;
  if (S[P] != ' ' && S[P] != 'T') return false;
  ++P;
  if (!Num(P, 2, T.Hour) || P >= S.size() || S[P++] != ':' || !Num(P, 2, T.Minute) || P >= S.size() ||
      S[P++] != ':' || !Num(P, 2, T.Second))
    return false;
  // Only the first three fraction digits count, as milliseconds: ".123456" gives 123, and "." with
  // no digits gives 0.
  if (P < S.size() && S[P] == '.') {
    ++P;
    int Ms = 0, Digits = 0;
    while (P < S.size() && S[P] >= '0' && S[P] <= '9') {
      if (Digits < 3) Ms = Ms * 10 + (S[P] - '0');
      ++Digits;
      ++P;
    }
    // Pads a short fraction to three digits: ".5" reads 5, then becomes 50 and 500.
    while (Digits > 0 && Digits < 3) {
      Ms *= 10;
      ++Digits;
    }
    T.Fractions = Ms;
  }
  while (P < S.size() && S[P] == ' ') ++P;
  // The hours of the offset are required and its minutes optional, with or without a colon; the
  // sign applies to both, so "-05:30" gives -5 and -30.
  if (P < S.size() && (S[P] == '+' || S[P] == '-')) {
    const int Sign = S[P] == '-' ? -1 : 1;
    ++P;
    int H = 0, M = 0;
    if (!Num(P, 2, H)) return false;
    if (P < S.size() && S[P] == ':') ++P;
    // A failed minute read leaves M at 0 and P unmoved, so the final length check rejects the
    // leftover text.
    if (P < S.size()) Num(P, 2, M);
    T.TimeZoneHour = Sign * H;
    T.TimeZoneMinute = Sign * M;
  }
  // Any text left over makes the whole parse fail.
  return P == S.size();
}

}  // namespace

bool TField::IsNull() const {
  // A closed dataset, or one past its last row, has no current row, so every field reads as null.
  if (!FOwner->FResult || FOwner->FEof) return true;
  return FOwner->FResult->IsNull(FIndex);
}

std::string TField::AsString() const {
  if (IsNull()) return "";
  return std::string(FOwner->FResult->Value(FIndex));
}

int64_t TField::AsInteger() const {
  if (IsNull()) return 0;
  const std::string S = Trim(FOwner->FResult->Value(FIndex));
  int64_t V = 0;
  // Text that TryStrToInt64 rejects is tried again with strtod: a whole value such as "12.0" gives
  // 12, while "12.5" raises EConvertError.
  if (TryStrToInt64(S, V)) return V;
  char* End = nullptr;
  const double D = std::strtod(S.c_str(), &End);
  if (!S.empty() && End && *End == '\0' && D == static_cast<double>(static_cast<int64_t>(D))) return static_cast<int64_t>(D);
  throw EConvertError("'" + S + "' is not a valid integer value for field " + FDef.Name);
}

double TField::AsFloat() const {
  if (IsNull()) return 0;
  const std::string S = Trim(FOwner->FResult->Value(FIndex));
  char* End = nullptr;
  const double D = std::strtod(S.c_str(), &End);
  // Empty text, or anything left after the number once trimmed, is rejected.
  if (S.empty() || !End || *End != '\0') throw EConvertError("'" + S + "' is not a valid floating point value for field " + FDef.Name);
  return D;
}

bool TField::AsBoolean() const {
  if (IsNull()) return false;
  // The text is trimmed and upper-cased, so " yes " is true; anything not listed must parse wholly
  // as a number, true when non-zero ("0.0" false, "2" true).
  const std::string S = UpperCase(Trim(FOwner->FResult->Value(FIndex)));
  if (S == "Y" || S == "YES" || S == "T" || S == "TRUE") return true;
  if (S == "N" || S == "NO" || S == "F" || S == "FALSE" || S.empty()) return false;
  char* End = nullptr;
  const double D = std::strtod(S.c_str(), &End);
  if (End && *End == '\0') return D != 0;
  throw EConvertError("'" + S + "' is not a valid boolean value for field " + FDef.Name);
}

// The returned base slice drops the parsed time zone offset.
TSQLTimeStamp TField::AsSQLTimeStamp() const { return AsSQLTimeStampOffset(); }

TSQLTimeStampOffset TField::AsSQLTimeStampOffset() const {
  TSQLTimeStampOffset T;
  if (IsNull()) return T;
  const std::string_view S = FOwner->FResult->Value(FIndex);
  if (!ParseTimeStamp(S, T)) throw EConvertError("'" + std::string(S) + "' is not a valid date and time for field " + FDef.Name);
  return T;
}

void TDataSet::Close() {
  // With FResult and the fields gone, Active is false and any field left reads as null until the
  // next Attach.
  FResult.reset();
  FFields.clear();
  FEof = true;
  FRecNo = 0;
}

void TDataSet::Attach(std::unique_ptr<TDBResultBackend> Result) {
  // Closes first so the fields of an earlier result never mix with the new column list.
  Close();
  FResult = std::move(Result);
  const auto& Defs = FResult->FieldDefs();
  FFields.reserve(Defs.size());
  for (size_t I = 0; I < Defs.size(); ++I) FFields.push_back(std::make_unique<TField>(this, static_cast<int>(I), Defs[I]));
  // Steps to the first row at once: a non-empty result starts with RecNo 1, and an empty one is
  // already at Eof with RecNo 0.
  FEof = !FResult->Next();
  FRecNo = FEof ? 0 : 1;
}

void TDataSet::Next() {
  // Does nothing when closed or past the end; on reaching the end RecNo stays on the last row
  // read.
  if (!FResult || FEof) return;
  if (FResult->Next())
    ++FRecNo;
  else
    FEof = true;
}

int64_t TDataSet::RecordCount() const {
  if (!FResult) return 0;
  const int64_t N = FResult->RecordCount();
  // When the backend cannot tell (-1), the rows stepped through so far are counted instead: after
  // 3 rows of a cursor of unknown size this gives 3.
  return N >= 0 ? N : FRecNo;
}

TField* TDataSet::FindField(std::string_view Name) {
  // The search is linear and case-insensitive; among duplicate names the first column wins.
  for (auto& F : FFields)
    if (SameText(F->FieldName(), Name)) return F.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view Name) {
  TField* F = FindField(Name);
  if (!F) throw EDatabaseError("Field '" + std::string(Name) + "' not found");
  return *F;
}

std::vector<std::string> TDataSet::FieldNames() const {
  std::vector<std::string> Names;
  for (auto& F : FFields) Names.push_back(F->FieldName());
  return Names;
}
