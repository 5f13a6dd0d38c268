#include "db/oracle/StandinSupport.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace {

//! True when one of the 8 bytes of Word is at most a carriage return or is a backslash: the bytes
//! among which COPY's text format has its escapes (exact: no such byte is missed, no other reported).
inline bool HasCopyEscape(uint64_t Word) {
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
  const uint64_t Low = (Word - ONES * ('\r' + 1)) & ~Word & HIGHS;  // a byte below 14
  const uint64_t Slash = Word ^ (ONES * '\\');
  return (Low | ((Slash - ONES) & ~Slash & HIGHS)) != 0;
}

//! Writes Text to To escaped for COPY's text format (To has room for twice its bytes); gives the end.
char* WriteCopyText(char* To, std::string_view Text) {
  const char* const Data = Text.data();
  const size_t N = Text.size();
  size_t I = 0;
  // Eight bytes at a time while none needs an escape, the last eight overlapping the ones before;
  // then byte by byte from the first word that needs one.
  uint64_t Word;
  for (; I + 8 <= N; I += 8, To += 8) {
    std::memcpy(&Word, Data + I, sizeof Word);
    if (HasCopyEscape(Word)) break;
    std::memcpy(To, &Word, sizeof Word);
  }
  if (I < N && N >= 8 && I + 8 > N) {
    std::memcpy(&Word, Data + N - 8, sizeof Word);
    if (!HasCopyEscape(Word)) {
      // The bytes before I were copied as they are: the overlap writes them again, alike.
      std::memcpy(To - (I - (N - 8)), &Word, sizeof Word);
      return To + (N - I);
    }
  }
  for (; I < N; ++I) {
    const char Ch = Data[I];
    if (static_cast<unsigned char>(Ch) > '\r' && Ch != '\\') {
      *To++ = Ch;
      continue;
    }
    switch (Ch) {
      case '\\': *To++ = '\\', *To++ = '\\'; break;
      case '\t': *To++ = '\\', *To++ = 't'; break;
      case '\n': *To++ = '\\', *To++ = 'n'; break;
      case '\r': *To++ = '\\', *To++ = 'r'; break;
      default: *To++ = Ch; break;
    }
  }
  return To;
}

}  // namespace

char* TCopyBuffer::Grow(char* To, size_t N) {
  const size_t Kept = static_cast<size_t>(To - FData.get());
  size_t Capacity = FCapacity < 4096 ? 4096 : FCapacity;
  while (Capacity - Kept < N) Capacity *= 2;
  std::unique_ptr<char[]> Data(new char[Capacity]);
  if (Kept) std::memcpy(Data.get(), FData.get(), Kept);
  FData = std::move(Data);
  FCapacity = Capacity;
  return FData.get() + Kept;
}

void AppendCopyRow(TCopyBuffer& Out, const std::vector<const TParamValue*>& Columns, int Row, std::string& Scratch) {
  // Each element is given room for its text at its longest (escaped to twice its bytes, or \N, or
  // a number's digits) and a separator before it is checked; the room is asked for as it is written.
  constexpr size_t NUMBER_ROOM = 32;  // an integer's digits, or a double's shortest form or its word
  char* To = Out.End();
  std::string_view Text;
  const size_t Count = Columns.size();
  const TParamValue* const* const Elements = Columns.data();
  for (size_t I = 0; I < Count; ++I) {
    const TParamValue& V = Elements[I][Row];
    switch (V.Kind) {
      case TParamValue::TKind::String:
        To = Out.Room(To, 4 + 2 * V.Text.size());
        if (I) *To++ = '\t';
        if (V.Text.empty()) break;
        To = WriteCopyText(To, V.Text);
        continue;
      case TParamValue::TKind::Integer:
      case TParamValue::TKind::Boolean:
        To = Out.Room(To, 2 + NUMBER_ROOM);
        if (I) *To++ = '\t';
        // Digits and a sign: nothing to escape.
        To = std::to_chars(To, To + NUMBER_ROOM, V.Int).ptr;
        continue;
      default:
        if (!ElementText(V, Scratch, Text)) {
          To = Out.Room(To, 4);
          if (I) *To++ = '\t';
          break;
        }
        To = Out.Room(To, 2 + 2 * Text.size());
        if (I) *To++ = '\t';
        To = WriteCopyText(To, Text);
        continue;
    }
    *To++ = '\\';
    *To++ = 'N';
  }
  To = Out.Room(To, 1);
  *To++ = '\n';
  Out.SetEnd(To);
}
