#include "db/oracle/StandinSupport.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

// SQL states with an Oracle error of the same meaning; the code is put in front of the message.
struct TErrorMapping {
  const char* SqlState;
  int OraCode;
};
constexpr TErrorMapping ERROR_MAPPINGS[] = {
    {"23505", 1},     {"42P01", 942},   {"22001", 12899}, {"23502", 1400},  {"22003", 1438},
    {"42703", 904},   {"42P07", 955},   {"23503", 2291},  {"40P01", 60},    {"57014", 1013},
    {"42501", 1031},  {"28P01", 1017},  {"28000", 1017},  {"3D000", 12505}, {"42601", 900},
    {"22012", 1476},  {"42883", 904},   {"23514", 2290},  {"22008", 1847},  {"22007", 1858},
    {"OR841", 1841},  {"42704", 902},   {"2BP01", 2449},  {"08006", 3113},  {"08003", 3114},  {"55P03", 54},
};

}  // namespace

int OracleCodeFor(const std::string& SqlState, const std::string& Message) {
  if (SqlState == "22023" && PosText("too long", Message) != std::string::npos) return 12899;
  if (SqlState == "22P02") return PosText("numeric", Message) != std::string::npos ? 1722 : 0;
  for (const TErrorMapping& M : ERROR_MAPPINGS)
    if (SqlState == M.SqlState) return M.OraCode;
  return 0;
}

std::string OraPrefix(int Code) { return fmt::format("ORA-{:05d}: ", Code); }

bool ElementText(const TParamValue& V, std::string& Scratch, std::string_view& Text) {
  switch (V.Kind) {
    case TParamValue::TKind::Null: return false;
    case TParamValue::TKind::Integer:
    case TParamValue::TKind::Boolean: {
      char Buf[24];
      const auto Res = std::to_chars(Buf, Buf + sizeof Buf, V.Int);
      Scratch.assign(Buf, Res.ptr);
      break;
    }
    case TParamValue::TKind::Float: {
      char Buf[64];
      const auto Res = std::to_chars(Buf, Buf + sizeof Buf, V.Float);
      // The shortest exact form, as AsText writes it; the words for infinities and NaN as well.
      if (std::isfinite(V.Float) && Res.ec == std::errc())
        Scratch.assign(Buf, Res.ptr);
      else
        Scratch = V.AsText();
      break;
    }
    case TParamValue::TKind::String:
      if (V.Text.empty()) return false;
      Text = V.Text;
      return true;
    case TParamValue::TKind::Bytes: {
      if (V.Text.empty()) return false;
      static const char HEX[] = "0123456789abcdef";
      Scratch.assign("\\x");
      for (unsigned char Ch : V.Text) {
        Scratch += HEX[Ch >> 4];
        Scratch += HEX[Ch & 15];
      }
      break;
    }
  }
  Text = Scratch;
  return true;
}

void AppendCopyText(std::string& Out, std::string_view Text) {
  size_t From = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char Ch = Text[I];
    if (static_cast<unsigned char>(Ch) > '\r' && Ch != '\\') continue;
    const char* Escaped = Ch == '\\' ? "\\\\" : Ch == '\t' ? "\\t" : Ch == '\n' ? "\\n" : Ch == '\r' ? "\\r" : nullptr;
    if (!Escaped) continue;
    Out.append(Text.data() + From, I - From);
    Out.append(Escaped, 2);
    From = I + 1;
  }
  Out.append(Text.data() + From, Text.size() - From);
}
