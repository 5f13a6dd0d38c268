#include "dest/oracle/NativeDateReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

//! Where each element of a date stands in the canonical text "YYYY-MM-DD HH24:MI:SS.FF9", by
//! TStep::TField (Separator, Year, Month, Day, Hour, Minute, Second, Fraction).
constexpr int CANONICAL_PLACE[] = {0, 0, 5, 8, 11, 14, 17, 20};
//! The canonical text of the elements a model lacks: January 1st of year 1, midnight.
constexpr char CANONICAL_DEFAULT[] = "0001-01-01 00:00:00.000000000";

}  // namespace

TNativeDateReader::TLayout TNativeDateReader::LayOut(const std::vector<TStep>& Steps) {
  using TField = TStep::TField;
  TLayout L;
  for (size_t k = 0; k < Steps.size(); ++k) {
    const TStep& Step = Steps[k];
    if (Step.Field == TField::Separator) {
      L.Pattern += Step.Separator;
    } else if (Step.Field == TField::Fraction) {
      if (k + 1 != Steps.size()) return {};  // places after a fraction of varying width are not fixed
      L.FractionWidth = Step.Width;
    } else {
      if (Step.Width != 2 && Step.Width != 4) return {};
      // Two places at a time (a year in two copies).
      for (int Part = 0; Part < Step.Width; Part += 2)
        L.Copies.push_back({static_cast<uint8_t>(L.Pattern.size() + static_cast<size_t>(Part)),
                            static_cast<uint8_t>(CANONICAL_PLACE[static_cast<int>(Step.Field)] + Part)});
      L.Pattern.append(static_cast<size_t>(Step.Width), '\0');
    }
    if (L.Pattern.size() > 64) return {};
  }
  const size_t Size = L.Pattern.size();
  if (Size < 8) return {};  // a whole date has eight places at least; checked a word at a time
  for (size_t Offset = 0; Offset < Size; Offset += 8) {
    // The last word ends with the fixed part, overlapping the one before.
    const size_t At = std::min(Offset, Size - 8);
    unsigned char SepMask[8], SepValue[8], DigitMask[8];
    for (size_t k = 0; k < 8; ++k) {
      const char C = L.Pattern[At + k];
      SepMask[k] = C ? 0xFF : 0;
      SepValue[k] = static_cast<unsigned char>(C);
      DigitMask[k] = C ? 0 : 0xFF;
    }
    TLayout::TWord W{static_cast<uint8_t>(At), 0, 0, 0};
    std::memcpy(&W.SepMask, SepMask, 8);
    std::memcpy(&W.SepValue, SepValue, 8);
    std::memcpy(&W.DigitMask, DigitMask, 8);
    L.Words.push_back(W);
  }
  L.Fixed = true;
  return L;
}

void TNativeDateReader::Reset(size_t Fields) {
  FSteps.assign(Fields, {});
  FLayouts.assign(Fields, {});
  FTimestamps.assign(Fields, false);
}

bool TNativeDateReader::Set(size_t Index, const std::string& Model, bool Timestamp) {
  using TField = TStep::TField;
  // Only numeric elements of fixed width, separators and quoted text; each element once; a whole date.
  static const struct {
    const char* Element;
    TField Field;
    int Width;
  } ELEMENTS[] = {{"YYYY", TField::Year, 4}, {"HH24", TField::Hour, 2}, {"MM", TField::Month, 2},
                  {"DD", TField::Day, 2},    {"MI", TField::Minute, 2}, {"SS", TField::Second, 2}};
  std::vector<TStep> Steps;
  unsigned Seen = 0;
  bool Ok = true;
  for (size_t At = 0; At < Model.size() && Ok;) {
    const unsigned char C = static_cast<unsigned char>(Model[At]);
    if (C == '"') {
      // Quoted text stands for itself ("T" between date and time).
      const size_t End = Model.find('"', At + 1);
      if (End == std::string::npos) {
        Ok = false;
        break;
      }
      for (size_t k = At + 1; k < End; ++k) Steps.push_back({TField::Separator, Model[k], 0});
      At = End + 1;
      continue;
    }
    if (C < 0x80 && !std::isalnum(C)) {
      Steps.push_back({TField::Separator, static_cast<char>(C), 0});
      ++At;
      continue;
    }
    Ok = false;
    // A timestamp's fraction: FF (up to nine digits) or FF1..FF9.
    const unsigned FractionBit = 1u << static_cast<unsigned>(TField::Fraction);
    if (Timestamp && Model.compare(At, 2, "FF") == 0 && !(Seen & FractionBit)) {
      At += 2;
      int Width = 9;
      if (At < Model.size() && Model[At] >= '1' && Model[At] <= '9') Width = Model[At++] - '0';
      Steps.push_back({TField::Fraction, 0, Width});
      Seen |= FractionBit;
      Ok = true;
      continue;
    }
    for (const auto& E : ELEMENTS) {
      const size_t N = std::char_traits<char>::length(E.Element);
      const unsigned Bit = 1u << static_cast<unsigned>(E.Field);
      if (Model.compare(At, N, E.Element) == 0 && !(Seen & Bit)) {
        Steps.push_back({E.Field, 0, E.Width});
        Seen |= Bit;
        At += N;
        Ok = true;
        break;
      }
    }
  }
  const unsigned Date = (1u << static_cast<unsigned>(TField::Year)) | (1u << static_cast<unsigned>(TField::Month)) |
                        (1u << static_cast<unsigned>(TField::Day));
  if (!Ok || (Seen & Date) != Date) return false;
  FLayouts[Index] = LayOut(Steps);
  FSteps[Index] = std::move(Steps);
  FTimestamps[Index] = Timestamp;
  return true;
}

inline bool TNativeDateReader::CanonicalDateValid(const char* Buf) {
  auto Two = [Buf](int Place) { return (Buf[Place] - '0') * 10 + (Buf[Place + 1] - '0'); };
  const int Year = Two(0) * 100 + Two(2), Month = Two(5), Day = Two(8);
  if (Year < 1 || Month < 1 || Month > 12 || Day < 1 || Two(11) > 23 || Two(14) > 59 || Two(17) > 59) return false;
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Day <= DAYS[Month - 1] + (Month == 2 && Leap ? 1 : 0);
}

bool TNativeDateReader::Read(int Index, std::string_view Text, std::string& Out) const {
  using TField = TStep::TField;
  if (!Has(Index)) return false;
  // The canonical text is built in place: each element's digits are copied to their place (the
  // source writes them with the canonical width), the elements the model lacks stay as here.
  char Buf[sizeof CANONICAL_DEFAULT];
  std::memcpy(Buf, CANONICAL_DEFAULT, sizeof Buf);
  const size_t Size = FTimestamps[static_cast<size_t>(Index)] ? sizeof Buf - 1 : 19;
  const TLayout& Layout = FLayouts[static_cast<size_t>(Index)];
  if (Layout.Fixed) {
    const size_t Fixed = Layout.Pattern.size();
    if (Layout.FractionWidth ? Text.size() <= Fixed || Text.size() > Fixed + static_cast<size_t>(Layout.FractionWidth)
                             : Text.size() != Fixed)
      return false;
    // A digit is a byte whose high half is 3 and whose low half plus 6 stays below 16.
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = ONES * 0xF0, LOW = ONES * 0x0F;
    for (const TLayout::TWord& W : Layout.Words) {
      uint64_t T;
      std::memcpy(&T, Text.data() + W.Offset, sizeof T);
      const uint64_t Wrong = ((T ^ W.SepValue) & W.SepMask) | ((T & HIGH & W.DigitMask) ^ (ONES * 0x30 & W.DigitMask)) |
                             (((T & LOW & W.DigitMask) + (ONES * 6 & W.DigitMask)) & HIGH);
      if (Wrong) return false;
    }
    for (const TLayout::TCopy& C : Layout.Copies) std::memcpy(Buf + C.To, Text.data() + C.From, 2);
    if (Layout.FractionWidth) {
      char* To = Buf + CANONICAL_PLACE[static_cast<int>(TField::Fraction)];
      for (size_t k = Fixed; k < Text.size(); ++k) {
        if (static_cast<unsigned>(Text[k] - '0') > 9) return false;
        *To++ = Text[k];
      }
      // Finer than microseconds: the server's conversion rounds it.
      for (size_t k = Fixed + 6; k < Text.size(); ++k)
        if (Text[k] != '0') return false;
    }
    if (!CanonicalDateValid(Buf)) return false;
    if (Out.size() != Size) Out.resize(Size);
    std::memcpy(Out.data(), Buf, Size);
    return true;
  }
  const char* At = Text.data();
  const char* const End = At + Text.size();
  for (const TStep& Step : FSteps[static_cast<size_t>(Index)]) {
    if (Step.Field == TField::Separator) {
      if (At == End || *At != Step.Separator) return false;
      ++At;
      continue;
    }
    char* To = Buf + CANONICAL_PLACE[static_cast<int>(Step.Field)];
    if (Step.Field == TField::Fraction) {
      int Digits = 0;
      while (Digits < Step.Width && At != End && static_cast<unsigned>(*At - '0') <= 9) To[Digits++] = *At++;
      if (Digits == 0) return false;
      for (int k = 6; k < Digits; ++k)
        if (To[k] != '0') return false;  // finer than microseconds: the server's conversion rounds it
      continue;
    }
    if (End - At < Step.Width) return false;
    for (int k = 0; k < Step.Width; ++k) {
      if (static_cast<unsigned>(At[k] - '0') > 9) return false;
      To[k] = At[k];
    }
    At += Step.Width;
  }
  if (At != End || !CanonicalDateValid(Buf)) return false;
  Out.resize(Size);
  std::memcpy(Out.data(), Buf, Size);
  return true;
}
