#pragma once
// Pieces the stand-in transport's units share: type numbers, limits, the mapping of server errors
// to Oracle codes and the writing of parameter values (private to db/oracle/).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Params.h"

constexpr unsigned OID_BOOL = 16, OID_BYTEA = 17, OID_INT8 = 20, OID_INT2 = 21, OID_INT4 = 23, OID_TEXT = 25,
                   OID_OID = 26, OID_FLOAT4 = 700, OID_FLOAT8 = 701, OID_BPCHAR = 1042, OID_VARCHAR = 1043,
                   OID_DATE = 1082, OID_TIME = 1083, OID_TIMESTAMP = 1114, OID_TIMESTAMPTZ = 1184,
                   OID_INTERVAL = 1186, OID_NUMERIC = 1700, OID_NAME = 19, OID_CHAR = 18;
//! PostgreSQL refuses statements with more parameters than this.
constexpr int MAX_BIND_COUNT = 65535;
//! Bytes of COPY data handed to the client library at a time.
constexpr size_t COPY_CHUNK = 256 * 1024;
//! Narrower rows (bytes of COPY data per row) go as the INSERT from arrays. A COPY's fixed cost
//! grows with the rows the server buffers before its first flush (up to 1000, or 64 kB of rows),
//! so it pays off only for wide rows: measured in batches of 1000 (server CPU per row), 35 bytes
//! in 3 columns: COPY 1.75 us, INSERT from arrays 1.10 us; 74 bytes in 6 columns: 2.05 / 1.85 us;
//! 85 bytes in 8 columns: 1.95 / 2.2 us; 111 bytes in 10 columns: 2.05 / 2.7 us.
constexpr size_t COPY_MIN_ROW_BYTES = 80;
constexpr const char* STATEMENT_SAVEPOINT = "tav_statement";


//! The Oracle error code of a server error of SqlState with Message; 0 when there is none.
int OracleCodeFor(const std::string& SqlState, const std::string& Message);

std::string OraPrefix(int Code);

// Writes one parameter element as libpq wants it: text (or raw bytes in binary format), or null.
// Oracle reads an empty string as null, so an empty text is sent as null.
struct TBindBuffer {
  std::vector<const char*> Values;
  std::vector<int> Lengths;
  std::vector<int> Formats;
  std::vector<std::string> Scratch;  // converted numbers; reserved up front so pointers stay valid

  void Reset(size_t Count) {
    Values.assign(Count, nullptr);
    Lengths.assign(Count, 0);
    Formats.assign(Count, 0);
    Scratch.clear();
    Scratch.reserve(Count);
  }
  void Set(size_t I, const TParamValue& V) {
    switch (V.Kind) {
      case TParamValue::TKind::Null: Values[I] = nullptr; break;
      case TParamValue::TKind::String:
        Values[I] = V.Text.empty() ? nullptr : V.Text.c_str();
        Lengths[I] = static_cast<int>(V.Text.size());
        break;
      case TParamValue::TKind::Bytes:
        Values[I] = V.Text.empty() ? nullptr : V.Text.data();
        Lengths[I] = static_cast<int>(V.Text.size());
        Formats[I] = 1;
        break;
      default:
        Scratch.push_back(V.AsText());
        Values[I] = Scratch.back().c_str();
        Lengths[I] = static_cast<int>(Scratch.back().size());
        break;
    }
  }
};

// The text a parameter element is sent as; false for null and for the empty string (Oracle's
// null). Numbers and bytes are written into Scratch, which Text then points into.
bool ElementText(const TParamValue& V, std::string& Scratch, std::string_view& Text);

// COPY data being built: rows are written straight into its room, which grows (by doubling) without
// being filled first, and is kept from batch to batch.
class TCopyBuffer {
public:
  const char* Data() const { return FData.get(); }
  size_t Size() const { return FSize; }
  void Clear() { FSize = 0; }
  // Where the next byte goes.
  char* End() { return FData.get() + FSize; }
  // Room for at least N bytes from To (a place between End() and the room's end), keeping what was
  // written before To; gives To's place afterwards (the room may have moved).
  char* Room(char* To, size_t N) {
    if (static_cast<size_t>(FData.get() + FCapacity - To) >= N) return To;
    return Grow(To, N);
  }
  // The data ends at To.
  void SetEnd(const char* To) { FSize = static_cast<size_t>(To - FData.get()); }

private:
  char* Grow(char* To, size_t N);

  std::unique_ptr<char[]> FData;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

// Appends row Row of the columns' elements Columns (each a parameter's Items(), Row below its array
// size) to COPY data in text format: each element's text as ElementText gives it, with backslash,
// tab, line feed and carriage return escaped (so one row stays one line), or \N for null and the
// empty string; tabs between them, a line feed at the end. Scratch as for ElementText.
void AppendCopyRow(TCopyBuffer& Out, const std::vector<const TParamValue*>& Columns, int Row, std::string& Scratch);
