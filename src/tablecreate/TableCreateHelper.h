#pragma once
// Proposes the columns of a new table from a source's column list (name = field-type name such as
// "ftString"): each field type is mapped to a column type of the destination database, then the
// dialect may adjust the proposed types.
#include <string>
#include <vector>

#include "text/Object.h"
#include "text/StringList.h"

//! One source column offered for a new table: its name, the field type name its sampling gave
//! ("ftString", from the typing of the sample) and the values sampled from it.
struct TSampledColumn {
  std::string Name;
  std::string FieldType;
  std::vector<std::string> Values;
};
using TSampledColumns = std::vector<TSampledColumn>;

//! Fewest digits in front of the point a proposed NUMBER column offers (a sample of small counters
//! says little about the values to come).
inline constexpr int PROPOSED_MIN_INTEGER_DIGITS = 10;
//! Most digits of a NUMBER column.
inline constexpr int NUMBER_MAX_PRECISION = 38;
//! Fewest characters a proposed text column offers, and the most it may offer.
inline constexpr int PROPOSED_MIN_TEXT_SIZE = 20;
inline constexpr int PROPOSED_MAX_TEXT_SIZE = 4000;

class TTableCreateHelper : public TObject {
public:
  std::string ClassName() const override { return "TTableCreateHelper"; }

  //! Maps SourceColumns (name=field-type name) to a name=column type list for DestDBType.
  void ProposeColumns(const TStringList& SourceColumns, const std::string& DestDBType);
  //! ProposeColumns, then each column's type fitted to its sampled values: where every value reads
  //! as a number the way a load reads it, a NUMBER with the sample's scale and head-room in front of
  //! the point; a text type sized from the longest value with head-room (twice its bytes, rounded up
  //! to tens, at least PROPOSED_MIN_TEXT_SIZE). Dates, large texts, a column with no value sampled
  //! and a configured default text type keep the mapped type.
  void ProposeSampledColumns(const TSampledColumns& Columns, const std::string& DestDBType);
  //! Proposes plain column names without types (the table creator's default type applies).
  void ProposeNames(const TStringList& Names);

  std::string Schema;
  std::string TableName;
  //! Proposed name=column type list; empty when only names are known.
  TStringList FieldTypes;
  //! Proposed plain names, used when FieldTypes is empty.
  TStringList FieldNames;
};
