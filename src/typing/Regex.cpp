// Wraps the 8-bit PCRE2 functions, which this define selects in pcre2.h. The constructor compiles
// in UTF mode and tries JIT, and every match goes through Exec into one thread-local match block
// shared by all expressions on that thread. Match and FindAll read the capture offsets straight
// after their Exec, since the next match on the same thread overwrites them. UTF-8 validity is
// checked here by IsValidUtf8, and PCRE2 is told to skip its own check.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "typing/Regex.h"

#include <pcre2.h>

#include "text/Exception.h"

namespace {

//! Capture slots kept per thread; the date expressions use at most a dozen groups.
constexpr uint32_t MATCH_PAIRS = 32;

// Allocated at a thread's first match and freed when that thread ends.
struct TThreadMatchData {
  pcre2_match_data* Data = pcre2_match_data_create(MATCH_PAIRS, nullptr);
  ~TThreadMatchData() { pcre2_match_data_free(Data); }
};

pcre2_match_data* ThreadMatchData() {
  static thread_local TThreadMatchData Holder;
  return Holder.Data;
}

}  // namespace

TRegex::TRegex(const std::string& Pattern) : FPattern(Pattern) {
  int ErrorCode = 0;
  PCRE2_SIZE ErrorOffset = 0;
  FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(), PCRE2_UTF,
                        &ErrorCode, &ErrorOffset, nullptr);
  if (!FCode) {
    PCRE2_UCHAR Buffer[256];
    pcre2_get_error_message(ErrorCode, Buffer, sizeof(Buffer));
    throw Exception("Invalid regular expression \"" + Pattern + "\": " +
                    reinterpret_cast<const char*>(Buffer) + " at offset " + std::to_string(ErrorOffset));
  }
  // Without JIT support the interpreter runs the same expression; nothing to report.
  pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
}

TRegex::~TRegex() { pcre2_code_free(FCode); }

// The moved-from object is left with no code, so only this one frees it; it must not be matched
// with afterwards.
TRegex::TRegex(TRegex&& Other) noexcept : FPattern(std::move(Other.FPattern)), FCode(Other.FCode) {
  Other.FCode = nullptr;
}

// An invalid subject is reported as no match instead of reaching PCRE2 with its check off.
// Otherwise the result is PCRE2's: above zero the number of pairs set, zero when 32 pairs are too
// few, below zero no match or an error.
int TRegex::Exec(std::string_view Subject, size_t Offset, bool Checked) const {
  if (!Checked && !IsValidUtf8(Subject)) return PCRE2_ERROR_NOMATCH;
  return pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(Subject.data()), Subject.size(), Offset,
                     PCRE2_NO_UTF_CHECK, ThreadMatchData(), nullptr);
}

bool TRegex::Matches(std::string_view Subject, bool Checked) const { return Exec(Subject, 0, Checked) >= 0; }

bool TRegex::Match(std::string_view Subject, std::vector<std::string>& Groups) const {
  Groups.clear();
  int Rc = Exec(Subject, 0, false);
  if (Rc < 0) return false;
  pcre2_match_data* Data = ThreadMatchData();
  // When Rc is zero every kept slot is read, so at most the first 32 pairs are returned.
  uint32_t Count = Rc == 0 ? pcre2_get_ovector_count(Data) : static_cast<uint32_t>(Rc);
  PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer(Data);
  Groups.reserve(Count);
  for (uint32_t i = 0; i < Count; ++i) {
    PCRE2_SIZE Start = Ovector[2 * i], End = Ovector[2 * i + 1];
    if (Start == PCRE2_UNSET || End < Start)
      Groups.emplace_back();
    else
      Groups.emplace_back(Subject.substr(Start, End - Start));
  }
  return true;
}

std::vector<std::string> TRegex::FindAll(std::string_view Subject) const {
  std::vector<std::string> Result;
  if (!IsValidUtf8(Subject)) return Result;
  size_t Offset = 0;
  while (Offset <= Subject.size()) {
    if (Exec(Subject, Offset, true) < 0) break;
    PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer(ThreadMatchData());
    size_t Start = Ovector[0], End = Ovector[1];
    Result.emplace_back(Subject.substr(Start, End - Start));
    // An empty match moves the offset one byte on so the loop ends. "a*" on "ba" gives "", "a" and
    // "", the last at the very end, which Offset <= size allows.
    Offset = End > Start ? End : End + 1;
  }
  return Result;
}

bool IsValidUtf8(std::string_view S) {
  const auto* P = reinterpret_cast<const unsigned char*>(S.data());
  const auto* E = P + S.size();
  while (P < E) {
    unsigned char C = *P;
    if (C < 0x80) {
      ++P;
      continue;
    }
    int Extra;
    uint32_t Code;
    if (C >= 0xC2 && C <= 0xDF) {
      Extra = 1;
      Code = C & 0x1F;
    } else if (C >= 0xE0 && C <= 0xEF) {
      Extra = 2;
      Code = C & 0x0F;
    } else if (C >= 0xF0 && C <= 0xF4) {
      Extra = 3;
      Code = C & 0x07;
    } else {
      return false;
    }
    // A lead byte needs Extra bytes after it; fewer left means a cut-off sequence.
    if (E - P <= Extra) return false;
    for (int i = 1; i <= Extra; ++i) {
      if ((P[i] & 0xC0) != 0x80) return false;
      Code = (Code << 6) | (P[i] & 0x3F);
    }
    // Lead bytes C2 to DF already rule out overlong two-byte forms. Longer forms are checked on
    // their value, which also refuses surrogates and anything above 10FFFF.
    if ((Extra == 2 && (Code < 0x800 || (Code >= 0xD800 && Code <= 0xDFFF))) ||
        (Extra == 3 && (Code < 0x10000 || Code > 0x10FFFF)))
      return false;
    P += Extra + 1;
  }
  return true;
}
