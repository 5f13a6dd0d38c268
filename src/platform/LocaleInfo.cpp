/*
 * Resolves the requested locale name from the override or the environment on every call, turns it
 * into a locale object made once per name and cached, and asks nl_langinfo_l against that object,
 * so the process locale is neither read nor changed. One mutex serialises setting the override and
 * filling the cache. Language and territory words come from small built-in tables, and
 * OSDescription reads /etc/os-release and uname.
 */
#include "platform/LocaleInfo.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "text/TextUtil.h"

namespace {

std::mutex& LocaleLock() {
  static std::mutex M;
  return M;
}

std::string& OverrideName() {
  static std::string Name;
  return Name;
}

// The locale name the user asked for: the override, else LC_ALL, else the category's variable, else LANG.
std::string RequestedName(const char* CategoryVar) {
  if (!OverrideName().empty()) return OverrideName();
  // Empty variables are skipped: with LC_ALL="" and LANG=de_DE.UTF-8 the answer is de_DE.UTF-8.
  for (const char* Var : {"LC_ALL", CategoryVar, "LANG"}) {
    const char* V = std::getenv(Var);
    if (V && *V) return V;
  }
  return "C";
}

// A locale object for the name, cached for the life of the process; falls back to C.UTF-8 or C.
// Owns the locale objects made for the process.
struct TLocaleCache {
  // Keyed by the requested name, so a name that fell back maps to its fallback object and is never
  // tried again.
  std::map<std::string, locale_t> Map;
  ~TLocaleCache() {
    for (auto& [Name, L] : Map)
      if (L) freelocale(L);
  }
};

locale_t LocaleFor(const std::string& Name) {
  static TLocaleCache Holder;
  auto& Cache = Holder.Map;
  // The lock covers both lookup and creation, so two threads asking for a new name make one
  // object. Entries are never removed, so the returned object stays usable after the lock is
  // released.
  std::lock_guard<std::mutex> Guard(LocaleLock());
  auto It = Cache.find(Name);
  if (It != Cache.end()) return It->second;
  locale_t L = newlocale(LC_ALL_MASK, Name.c_str(), static_cast<locale_t>(nullptr));
  // Fallbacks: a missing "de_DE.utf8" tries C.UTF-8 because its name mentions UTF-8, then C; a
  // missing name without UTF-8 goes straight to C.
  if (!L) {
    std::string Lower = TextUtil::LowerCase(Name);
    bool Utf8 = Lower.find("utf-8") != std::string::npos || Lower.find("utf8") != std::string::npos;
    if (Utf8) L = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!L) L = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }
  Cache.emplace(Name, L);
  return L;
}

std::string Info(nl_item Item, const char* CategoryVar) {
  const char* S = nl_langinfo_l(Item, LocaleFor(RequestedName(CategoryVar)));
  return S ? S : "";
}

// An unknown code gives "", which LanguageName takes as an unknown language.
std::string LanguageWord(const std::string& Code) {
  static const std::map<std::string, std::string> Names = {
      {"ar", "Arabic"},  {"cs", "Czech"},    {"da", "Danish"},     {"de", "German"},   {"el", "Greek"},
      {"en", "English"}, {"es", "Spanish"},  {"fi", "Finnish"},    {"fr", "French"},   {"he", "Hebrew"},
      {"hu", "Hungarian"}, {"it", "Italian"}, {"ja", "Japanese"},  {"ko", "Korean"},   {"nb", "Norwegian"},
      {"nl", "Dutch"},   {"pl", "Polish"},   {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},
      {"sk", "Slovak"},  {"sv", "Swedish"},  {"th", "Thai"},       {"tr", "Turkish"},  {"uk", "Ukrainian"},
      {"zh", "Chinese"}};
  auto It = Names.find(Code);
  return It == Names.end() ? "" : It->second;
}

std::string TerritoryWord(const std::string& Code) {
  static const std::map<std::string, std::string> Names = {
      {"AT", "Austria"}, {"AU", "Australia"}, {"BE", "Belgium"}, {"BR", "Brazil"},    {"CA", "Canada"},
      {"CH", "Switzerland"}, {"CN", "China"}, {"DE", "Germany"}, {"ES", "Spain"},     {"FR", "France"},
      {"GB", "United Kingdom"}, {"HK", "Hong Kong"}, {"IN", "India"}, {"IT", "Italy"}, {"JP", "Japan"},
      {"KR", "Korea"}, {"MX", "Mexico"},     {"NL", "Netherlands"}, {"PT", "Portugal"}, {"RU", "Russia"},
      {"TW", "Taiwan"}, {"US", "United States"}};
  auto It = Names.find(Code);
  // An unknown code stays as it is, so "de_LI" reads "German (LI)".
  return It == Names.end() ? Code : It->second;
}

}  // namespace

void TLocaleInfo::SetLocaleOverride(const std::string& Name) {
  std::lock_guard<std::mutex> Guard(LocaleLock());
  OverrideName() = Name;
}

std::string TLocaleInfo::DecimalSeparator() {
  std::string S = Info(RADIXCHAR, "LC_NUMERIC");
  return S.empty() ? "." : S;
}

std::string TLocaleInfo::ThousandSeparator() { return Info(THOUSEP, "LC_NUMERIC"); }

std::string TLocaleInfo::CodeSet() {
  std::string S = Info(CODESET, "LC_CTYPE");
  return S.empty() ? "ANSI_X3.4-1968" : S;
}

bool TLocaleInfo::CodeSetIsUtf8() {
  // Compared upper-cased, so "utf-8" and "utf8" both count.
  std::string S = TextUtil::UpperCase(CodeSet());
  return S == "UTF-8" || S == "UTF8";
}

std::array<std::string, 12> TLocaleInfo::LongMonthNames() {
  static const nl_item Items[12] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6,
                                    MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  std::array<std::string, 12> Out;
  for (int I = 0; I < 12; ++I) Out[I] = Info(Items[I], "LC_TIME");
  return Out;
}

std::array<std::string, 12> TLocaleInfo::ShortMonthNames() {
  static const nl_item Items[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                    ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  std::array<std::string, 12> Out;
  for (int I = 0; I < 12; ++I) Out[I] = Info(Items[I], "LC_TIME");
  return Out;
}

std::array<std::string, 7> TLocaleInfo::LongDayNames() {
  static const nl_item Items[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  std::array<std::string, 7> Out;
  for (int I = 0; I < 7; ++I) Out[I] = Info(Items[I], "LC_TIME");
  return Out;
}

std::array<std::string, 7> TLocaleInfo::ShortDayNames() {
  static const nl_item Items[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  std::array<std::string, 7> Out;
  for (int I = 0; I < 7; ++I) Out[I] = Info(Items[I], "LC_TIME");
  return Out;
}

std::string TLocaleInfo::TimeAMString() { return Info(AM_STR, "LC_TIME"); }
std::string TLocaleInfo::TimePMString() { return Info(PM_STR, "LC_TIME"); }

// Takes the LC_MESSAGES name. "de_AT.UTF-8@euro" is cut at "." or "@" to "de_AT"; "de" gives
// "German" and "AT" gives "Austria", so the result is "German (Austria)". "C.UTF-8" and "POSIX"
// give "English".
std::string TLocaleInfo::LanguageName() {
  std::string Name = RequestedName("LC_MESSAGES");
  std::string Base = Name.substr(0, Name.find_first_of(".@"));
  if (Base == "C" || Base == "POSIX" || Base.empty()) return "English";
  std::string Lang = Base.substr(0, Base.find('_'));
  std::string Word = LanguageWord(TextUtil::LowerCase(Lang));
  // An unknown language returns the whole requested name, codeset and modifier included.
  if (Word.empty()) return Name;
  size_t U = Base.find('_');
  if (U == std::string::npos) return Word;
  return Word + " (" + TerritoryWord(Base.substr(U + 1)) + ")";
}

std::string TLocaleInfo::OSDescription() {
  std::string Pretty;
  std::ifstream In("/etc/os-release");
  std::string Line;
  // Reading goes on after a match, so the last PRETTY_NAME line wins; a missing file yields no
  // lines.
  while (std::getline(In, Line)) {
    if (Line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // Skips the 12 characters of "PRETTY_NAME=".
    Pretty = Line.substr(12);
    // Only a value in double quotes at both ends loses them; other quoting stays.
    if (Pretty.size() >= 2 && Pretty.front() == '"' && Pretty.back() == '"') Pretty = Pretty.substr(1, Pretty.size() - 2);
  }
  utsname U{};
  std::string Kernel;
  if (uname(&U) == 0) Kernel = std::string(U.sysname) + " " + U.release + " " + U.machine;
  // Without a pretty name the kernel line alone is returned, and "Linux" when uname fails too.
  if (Pretty.empty()) return Kernel.empty() ? "Linux" : Kernel;
  return Kernel.empty() ? Pretty : Pretty + ", " + Kernel;
}

std::string FormatFloatLocale(double Value, int Width, int Precision) {
  // Aligned right as printf does: fmt would put "nan" and "inf" on the left.
  std::string S = fmt::format("{:>{}.{}f}", Value, Width, Precision);  // "." is always the point
  // For 3.5 with Width 6 and Precision 2 under a "," locale, "  3.50" becomes "  3,50". Width is
  // counted before the swap, so a separator of several bytes lengthens the result. "nan" and "inf"
  // hold no "." and stay as they are.
  std::string Sep = TLocaleInfo::DecimalSeparator();
  if (Sep != ".") {
    size_t P = S.find('.');
    if (P != std::string::npos) S.replace(P, 1, Sep);
  }
  return S;
}
