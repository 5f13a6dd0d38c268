#include "tablecreate/CreateTableCommand.h"

#include <limits>

#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/PlainIdentifier.h"
#include "dest/oracle/SqlExecutor.h"
#include "log/Log.h"
#include "tablecreate/TableCreator.h"
#include "text/TextUtil.h"
#include "text/Exception.h"

namespace {

TCreateTableDlgFactory& DlgFactory() {
  static TCreateTableDlgFactory Factory;
  return Factory;
}

}  // namespace

void SetCreateTableDlgFactory(TCreateTableDlgFactory Factory) { DlgFactory() = std::move(Factory); }

TSampledColumns TCreateTableSource::GetSampledColumns() {
  const TStringList Columns = GetSourceColumns();
  TSampledColumns Result;
  for (int I = 0; I < Columns.Count(); ++I) Result.push_back({Columns.Names(I), Columns.ValueFromIndex(I), {}});
  return Result;
}

// --- TCreateTableCommand -------------------------------------------------------------------------

TCreateTableCommand::TCreateTableCommand(TDBDictionary* Dictionary, TTableCreator* Creator)
    : FDictionary(Dictionary), FCreator(Creator) {}

TCreateTableCommand::~TCreateTableCommand() = default;

TStringList TCreateTableCommand::ProposedColumns(const TTableCreateHelper& Helper, const std::string& DefaultType) {
  if (!Helper.FieldTypes.Empty()) return Helper.FieldTypes;
  TStringList Result;
  std::set<std::string> Used;
  for (int I = 0; I < Helper.FieldNames.Count(); ++I) {
    const std::string Name = Helper.FieldNames.Strings(I);
    // Not cut here: the dialog cuts every name to the creator's limit.
    Result.Add(UniqueName(Name.empty() ? "Field_" + std::to_string(I) : Name, std::numeric_limits<int>::max(), Used) +
               "=" + DefaultType);
  }
  return Result;
}

bool TCreateTableCommand::Execute(const TTableCreateHelper& Helper) {
  FCreatedTableName.clear();
  if (!DlgFactory()) throw Exception("The create-table dialog is not available in this mode");
  FDialog = DlgFactory()();
  FDialog->SetTableCreator(FCreator);
  if (FDictionary) FDialog->FillSchemas(FDictionary);
  if (!Helper.Schema.empty()) FDialog->SelectSchema(Helper.Schema);
  FDialog->SetTableName(Helper.TableName.empty() ? std::string() : FCreator->NormalizeTableName(Helper.TableName));
  TStringList Columns = ProposedColumns(Helper, FCreator->DefaultType());
  if (!Columns.Empty()) FDialog->SetFieldTypes(Columns);
  bool Created = FDialog->ShowModal() && FDialog->Created();
  if (Created) FCreatedTableName = FDialog->GetTableName();
  return Created;
}

// --- entry points --------------------------------------------------------------------------------

TTableCreatorCommandBase::TTableCreatorCommandBase(TDBObjectFactory* Factory)
    : TTableCreatorCommandBase(Factory->GetDictionary(), Factory->GetDBType(), Factory->GetSqlExecutor()) {}

TTableCreatorCommandBase::TTableCreatorCommandBase(TDBDictionary* Dictionary, const std::string& DBType,
                                                   TSqlExecutor* Executor)
    : FDictionary(Dictionary), FDBType(DBType), FExecutor(Executor) {
  FCreator = CreateTableCreator(FDBType);
  FCreator->SetExecutor(FExecutor);
  if (FDictionary) FCreator->SetServerNameLimit(FDictionary->MaxIdentifierLength());
}

TTableCreatorCommandBase::~TTableCreatorCommandBase() = default;

bool TTableCreatorCommandBase::RunCommand(const TTableCreateHelper& Helper) {
  TCreateTableCommand Command(FDictionary, FCreator.get());
  bool Created = Command.Execute(Helper);
  FCreatedTableName = Command.CreatedTableName();
  return Created;
}

bool TDestTableCreator::Execute(const std::string& Schema) {
  TTableCreateHelper Helper;
  Helper.Schema = Schema;
  if (FSource) {
    Helper.TableName = FSource->GetSourceName();
    Helper.ProposeSampledColumns(FSource->GetSampledColumns(), DBType());
  }
  // The name proposed is none the schema has already (as "Propose Tables" avoids them): a create
  // under a taken name can only fail.
  if (!Helper.TableName.empty() && Dictionary()) {
    std::set<std::string> Taken;
    try {
      const TStringList Tables = Dictionary()->GetTables(Schema);
      for (const std::string& Name : Tables.Items()) Taken.insert(TextUtil::UpperCase(Name));
    } catch (const std::exception& E) {
      // The dialog still checks the name; the server refuses a taken one.
      TLog::Global().Error(std::string("In TDestTableCreator.Execute, ") + E.what());
    }
    TTableCreator& Creator = *TableCreator();
    Helper.TableName = UniqueName(Creator.NormalizeTableName(Helper.TableName), Creator.MaxTableNameLength(), Taken);
  }
  return RunCommand(Helper);
}

bool TNewTableCreator::Execute(const std::string& Schema) {
  TTableCreateHelper Helper;
  Helper.Schema = Schema;
  return RunCommand(Helper);
}
