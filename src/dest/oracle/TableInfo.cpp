/*
 * Builds index column lists in a table description and reads boolean texts of any usual spelling
 * into a bool.
 */
#include "dest/oracle/TableInfo.h"

#include <cstdint>

#include "text/TextUtil.h"

void TTableInfo::AddIndexColumn(const std::string& IndexName, const std::string& Column) {
  int I = IndexFields.IndexOfName(IndexName);
  if (I < 0) {
    IndexFields.Add(IndexName + "=" + Column);
    return;
  }
  std::string Columns = IndexFields.ValueFromIndex(I);
  // An existing entry keeps its stored name and gains ",Column": "PK_X=ID" with Column "NAME"
  // becomes "PK_X=ID,NAME".
  IndexFields.SetStrings(I, IndexFields.Names(I) + "=" + (Columns.empty() ? Column : Columns + "," + Column));
}

bool BoolTextValue(const std::string& Text) {
  std::string T = TextUtil::LowerCase(TextUtil::Trim(Text));
  int64_t N = 0;
  // Any integer text decides by zero, so "-1" and "2" are true and "0" false; only non-numbers
  // fall to the word list.
  if (TextUtil::TryStrToInt64(T, N)) return N != 0;
  return T == "true" || T == "yes" || T == "y" || T == "t";
}
