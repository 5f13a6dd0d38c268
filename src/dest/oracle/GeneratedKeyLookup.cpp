#include "dest/oracle/GeneratedKeyLookup.h"

#include <algorithm>
#include <memory>

#include "db/Query.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/TableInfo.h"
#include "log/Log.h"
#include "text/TextUtil.h"

namespace {

//! "_SEQ", the suffix of a proposed sequence.
constexpr int SEQUENCE_SUFFIX_LENGTH = 4;
//! The length the proposal cuts names to.
constexpr int PROPOSED_NAME_LENGTH = 30;

//! True when Sequence can be read by the session (a query that reads no row draws no value).
bool SequenceReadable(TConnection& Connection, const std::string& Sequence) {
  TQuery Q(&Connection);
  Q.SetSQL("SELECT " + QuotedSequenceName(Sequence) + ".NEXTVAL FROM DUAL WHERE 1 = 0");
  try {
    Q.Open();
    Q.Close();
    return true;
  } catch (const std::exception& E) {
    TLog::Global().Debug("FindGeneratedKey: sequence " + Sequence + " is not there: " + E.what());
    return false;
  }
}

}  // namespace

std::string ProposedSequenceName(const std::string& Table, int MaxLength) {
  const size_t Keep = static_cast<size_t>(std::max(1, MaxLength - SEQUENCE_SUFFIX_LENGTH));
  return Table.substr(0, std::min(Table.size(), Keep)) + "_SEQ";
}

std::optional<TRelatedKey> FindGeneratedKey(TDBDictionary& Dictionary, const std::string& Schema, const std::string& Table) {
  if (Table.empty() || !Dictionary.Connection()) return std::nullopt;
  TTableInfo Info;
  Dictionary.GetPrimaryKey(Schema, Table, Info);
  if (Info.PrimaryKeys.Count() != 1) return std::nullopt;
  // The proposal names the schema only when it is not the user's own.
  const std::string Owner = TextUtil::SameText(Schema, Dictionary.GetCurrentSchema()) ? std::string() : Schema;
  const std::string Sequence = SessionSequenceName(Owner, ProposedSequenceName(Table, PROPOSED_NAME_LENGTH));
  if (!SequenceReadable(*Dictionary.Connection(), Sequence)) return std::nullopt;
  TRelatedKey Key;
  Key.Columns = {Info.PrimaryKeys.Names(0)};
  Key.Sequence = Sequence;
  return Key;
}
