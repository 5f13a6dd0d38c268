/*
 * Reads a locale's abbreviated month names and AM/PM markers with nl_langinfo_l, converts them to
 * UTF-8, and replaces them in text by English names or month numbers through plain substring
 * replacement. LoadFrom fills the three vectors that every other method reads. FLocalMonths and
 * FEnglishMonths are parallel by index.
 */
#include "typing/DateLocaleTranslator.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/Iconv.h"
#include "text/TextUtil.h"
#include "typing/LocaleHandle.h"

namespace {

const char* const ENGLISH_MONTHS[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

// Names come in the locale's own character set; everything inside the program is UTF-8.
std::string ToUtf8(const char* Text, const char* Codeset) {
  std::string S = Text ? Text : "";
  // UTF-8 text and the C locale's ASCII codeset are returned without conversion.
  if (S.empty() || !Codeset || strcasecmp(Codeset, "UTF-8") == 0 || strcasecmp(Codeset, "UTF8") == 0 ||
      strcmp(Codeset, "ANSI_X3.4-1968") == 0)
    return S;
  TIconv Cd("UTF-8", Codeset);
  if (!Cd.Valid()) return S;
  // Four output bytes per input byte, plus slack, is enough for any UTF-8 result. Any conversion
  // failure returns the text unconverted.
  std::string Out(S.size() * 4 + 4, '\0');
  char* In = S.data();
  size_t InLeft = S.size();
  char* OutP = Out.data();
  size_t OutLeft = Out.size();
  size_t Rc = Cd.Convert(&In, &InLeft, &OutP, &OutLeft);
  if (Rc == static_cast<size_t>(-1)) return S;
  Out.resize(Out.size() - OutLeft);
  return Out;
}

// The first occurrence of From in S replaced by To; an empty From replaces nothing.
std::string ReplaceFirst(const std::string& S, const std::string& From, const std::string& To) {
  if (From.empty()) return S;
  size_t Pos = S.find(From);
  if (Pos == std::string::npos) return S;
  return S.substr(0, Pos) + To + S.substr(Pos + From.size());
}

bool ContainsNonEmpty(const std::string& Text, const std::string& Part) {
  return !Part.empty() && Text.find(Part) != std::string::npos;
}

}  // namespace

TDateLocaleTranslator::TDateLocaleTranslator() { LoadFrom(""); }

TDateLocaleTranslator::TDateLocaleTranslator(const std::string& LocaleName) { LoadFrom(LocaleName.c_str()); }

void TDateLocaleTranslator::LoadFrom(const char* LocaleName) {
  // An empty name selects the locale from the environment, and an unknown name falls back to "C".
  // The handle frees the locale when LoadFrom returns.
  TLocaleHandle Owner(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, LocaleName, static_cast<locale_t>(0)));
  if (!Owner) Owner.Reset(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0)));
  locale_t Loc = Owner.Get();
  const char* Codeset = nl_langinfo_l(CODESET, Loc);
  std::string CodesetText = Codeset ? Codeset : "";
  FLocalAmPm = {ToUtf8(nl_langinfo_l(AM_STR, Loc), CodesetText.c_str()),
                ToUtf8(nl_langinfo_l(PM_STR, Loc), CodesetText.c_str())};
  FLocalMonths.clear();
  FEnglishMonths.clear();
  for (int i = 0; i < 12; ++i) {
    FLocalMonths.push_back(ToUtf8(nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), Loc), CodesetText.c_str()));
    FEnglishMonths.emplace_back(ENGLISH_MONTHS[i]);
  }
}

bool TDateLocaleTranslator::ContainsLocalAmPm(const std::string& Text) const {
  return ContainsNonEmpty(Text, FLocalAmPm[0]) || ContainsNonEmpty(Text, FLocalAmPm[1]);
}

std::string TDateLocaleTranslator::TranslateAmPm(const std::string& Text) const {
  // Only the first AM marker and then the first PM marker are replaced.
  return ReplaceFirst(ReplaceFirst(Text, FLocalAmPm[0], "AM"), FLocalAmPm[1], "PM");
}

bool TDateLocaleTranslator::ContainsLocalMonth(const std::string& Text) const {
  for (const std::string& Month : FLocalMonths)
    if (ContainsNonEmpty(Text, Month)) return true;
  return false;
}

std::string TDateLocaleTranslator::TranslateMonths(const std::string& Text) const {
  std::string R = Text;
  // Each local name replaces only its first occurrence, in month order from January.
  for (size_t i = 0; i < FLocalMonths.size(); ++i) R = ReplaceFirst(R, FLocalMonths[i], FEnglishMonths[i]);
  return R;
}

std::string TDateLocaleTranslator::MonthsToNumbers(const std::string& Text) const {
  std::string R = TranslateMonths(Text);
  for (size_t i = 0; i < FEnglishMonths.size(); ++i)
    R = ReplaceFirst(TextUtil::LowerCase(R), FEnglishMonths[i], std::to_string(i + 1));
  return R;
}
