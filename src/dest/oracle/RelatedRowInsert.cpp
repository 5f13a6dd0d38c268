/*
 * Prepares one table's insert once, with a parameter per creator field. Each Execute binds a row's
 * values through the table's binder into the reused FValue and runs the insert breakably.
 */
#include "dest/oracle/RelatedRowInsert.h"

TRelatedRowInsert::TRelatedRowInsert(TConnection& Connection, TRelatedTableSet::TTable& Table)
    : FConnection(Connection), FTable(Table), FInsert(&Connection) {
  FInsert.SetSQL(Table.Creator.GetInsertSql());
  FInsert.Prepare();
  for (int F = 0; F < Table.Creator.FieldCount(); ++F) FParams.push_back(&FInsert.ParamByName(Table.Creator.ParamName(F)));
}

// Values are read by field index, so the row needs at least one value per field.
void TRelatedRowInsert::Execute(const std::vector<std::string>& Values) {
  for (size_t I = 0; I < FParams.size(); ++I) {
    FTable.Binder->Bind(static_cast<int>(I), FTable.Types[I], Values[I], FValue);
    FTable.Binder->Put(static_cast<int>(I), FTable.Types[I], FValue, *FParams[I]);
  }
  CallBreakable(FConnection, [this] { FInsert.Execute(); });
}
