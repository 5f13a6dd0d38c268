#include "dest/oracle/OneByOneExecutor.h"

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBObjectFactory.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"
#include "typing/TableStruct.h"

using namespace TextUtil;

namespace {

// Rows up to this number log their date values when they fail (the usual cause is a date format).
constexpr int DATE_DIAGNOSTIC_ROWS = 20;
// Integer texts longer than this are bound as text so that no digit is lost.
constexpr size_t MAX_INTEGER_DIGITS = 9;

// The parameter type of a text value for a column of type Column: the column's own text type,
// else plain (or, with UseUnicode, wide) text.
TFieldType TextParamType(TFieldType Column, bool UseUnicode) {
  switch (Column) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftFixedWideChar: return Column;
    default: return UseUnicode ? TFieldType::ftWideString : TFieldType::ftString;
  }
}

}  // namespace

TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(TQuery* Query) {
  TDBWriteExecutor::SetQuery(Query);
  FDBHelper = TDBObjectFactory::CreateDBHelperFor(Query->Connection()->ProviderName());
}

void TOneByOneExecutor::Prepare() {
  FDateValues.clear();
  FUncommitted = 0;
  FCountUpdates = FSqlCreator->TableStruct()->LoadType() == TLoadType::Update;
  FChangedRows = 0;
  FUnmatchedRecords = 0;
  TConnection& Connection = *FQuery->Connection();
  FProviderName = LowerCase(Connection.ProviderName());
  FCommitCount = FDBHelper->GetCommitCount();
  FBatchSize = FCommitCount;
  bool Unicode = false;
  FUseUnicode = Connection.SpecificOptions().IndexOfName("UseUnicode") >= 0 &&
                TryReadBoolean(Connection.SpecificOptions().Values("UseUnicode"), Unicode) && Unicode;
  if (FDBHelper->UseTransaction() && Connection.TransactionCount() == 1 && Connection.InTransaction())
    Connection.Rollback();
  if (FQuery->Prepared()) FQuery->Unprepare();
  FQuery->SetAutoPrepare(false);
  FQuery->SetSQL(FSqlCreator->GetWriteSql());
  try {
    if (!FSqlCreator->HasLobFields()) FQuery->Prepare();
    if (FDBHelper->UseTransaction()) Connection.StartTransaction();
    FParams.clear();
    FFieldTypes.clear();
    for (int i = 0; i < FSqlCreator->FieldCount(); ++i) {
      FParams.push_back(&FQuery->ParamByName(FSqlCreator->ParamName(i)));
      FFieldTypes.push_back(FSqlCreator->FieldType(i));
    }
  } catch (const std::exception&) {
    RethrowWithContext(FQuery->SQL() + "\r\n");
  }
}

void TOneByOneExecutor::BindValue(int Index, TParam& Param, const std::string& Value) {
  const TFieldType Type = FFieldTypes[Index];
  Param.Clear();
  if (IsNullText(Value) || FSqlCreator->IsNullIfValue(Index, Value)) {
    Param.SetDataType(Type);
    if (IsLobType(Type)) Param.SetParamType(TParamType::ptInput);
    return;
  }
  if (IsTextLobType(Type) && Value.empty() && FProviderName.find("sql server") != std::string::npos) {
    Param.SetAsString("");
    return;
  }
  if (IsLobType(Type)) {
    if (Type == TFieldType::ftVarBytes) {
      Param.SetAsString(Value);
    } else if (IsTextLobType(Type) && FUseUnicode) {
      Param.LoadFromString(Value, Type == TFieldType::ftOraClob ? TFieldType::ftWideMemo : Type);
    } else {
      Param.LoadFromString(Value, Type);
    }
    Param.SetParamType(TParamType::ptInput);
    return;
  }
  if (IsIntegerFieldType(Type) || IsFloatFieldType(Type)) {
    std::string V = Trim(Value);
    if (IsEmptyNumberText(V)) {
      Param.SetDataType(Type);
      return;
    }
    if (V.find('(') != std::string::npos) {
      const size_t Open = V.find('(');
      const size_t Close = V.find(')', Open + 1);
      V = V.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
    }
    const std::string Number = FSqlCreator->ParseNumber(Index, V, PURPOSE_DB);
    int64_t IntValue = 0;
    double FloatValue = 0;
    if (IsIntegerFieldType(Type) && Number.size() <= MAX_INTEGER_DIGITS && TryStrToInt64(Number, IntValue))
      Param.SetAsInteger(IntValue);
    else if (IsFloatFieldType(Type) && TryReadFloatText(Number, FloatValue))
      Param.SetAsFloat(FloatValue);
    else
      Param.SetAsString(Number);  // long or unusual numbers: the server reads the text
    return;
  }
  if (Type == TFieldType::ftBoolean) {
    bool B = false;
    if (!Value.empty() && UpperCase(Value) != "N/A")
      Param.SetAsBoolean(TryReadBoolean(Value, B) && B);
    else
      Param.SetDataType(Type);
    return;
  }
  if (IsDateTimeType(Type)) {
    const std::string V = Trim(Value);
    FDateValues += FSqlCreator->FieldName(Index) + "=>\"" + V + "\"    ";
    if (TSqlCreator::IsNullDateText(V)) {
      Param.SetDataType(TFieldType::ftString);
      return;
    }
    Param.SetAsString(FSqlCreator->ConvertDateText(Index, V));
    return;
  }
  if (FProviderName.find("sql server") != std::string::npos && Value.size() > 4000) {
    Param.SetAsString(Value.substr(0, 4000));
    return;
  }
  // Every value of a text column is bound as that column's kind of text, whatever came before:
  // a CHAR key compares with blank-padding only when bound as fixed text, and national columns
  // need their character set form.
  Param.SetDataType(TextParamType(Type, FUseUnicode));
  Param.SetParamType(TParamType::ptInput);
  Param.SetAsString(Value);
}

void TOneByOneExecutor::SetValue(int, int Index, const std::string& Value) {
  try {
    BindValue(Index, *FParams.at(Index), Value);
  } catch (const std::exception&) {
    RethrowWithContext("TOneByOneExecutor.SetValue " + FSqlCreator->FieldName(Index) + "\r\n");
  }
}

bool TOneByOneExecutor::ConnectionLost() const { return !FQuery->Connection()->Connected(); }

void TOneByOneExecutor::CommitAndContinue() {
  if (!FDBHelper->UseTransaction()) return;
  FQuery->Connection()->Commit();
  FUncommitted = 0;
  FQuery->Connection()->StartTransaction();
}

void TOneByOneExecutor::Write(int RowNo) {
  FLastRowNo = RowNo;
  const int Pending = FUncommitted;
  try {
    FQuery->Execute();
    if (FCountUpdates) (FQuery->RowsAffected() > 0 ? FChangedRows += FQuery->RowsAffected() : ++FUnmatchedRecords);
    if (FDBHelper->UseTransaction()) ++FUncommitted;
    if (FDBHelper->UseTransaction() && (RowNo + 1) % FCommitCount == 0) CommitAndContinue();
  } catch (const std::exception& E) {
    if (RowNo <= DATE_DIAGNOSTIC_ROWS && !FDateValues.empty())
      TLog::GetLogger("Global").Error("In TUniDBWriter.Write, All Date: " + FDateValues);
    FDateValues.clear();
    if (ConnectionLost()) {
      // The server rolled the open transaction back with the session.
      FUncommitted = 0;
      throw EDestinationLost(E.what(), Pending);
    }
    RethrowWithContext(FQuery->SQL() + "\r\n");
  }
  FDateValues.clear();
}

std::string TOneByOneExecutor::ResultNote() const {
  if (!FCountUpdates) return "";
  return "Update: rows changed: " + std::to_string(FChangedRows) +
         ", records that matched no row: " + std::to_string(FUnmatchedRecords) + ".";
}

void TOneByOneExecutor::Checkpoint() {
  try {
    if (FDBHelper->UseTransaction() && FQuery->Connection()->InTransaction()) CommitAndContinue();
  } catch (const std::exception& E) {
    if (!ConnectionLost()) throw;
    const int Lost = FUncommitted;
    FUncommitted = 0;
    throw EDestinationLost(E.what(), Lost);
  }
}

void TOneByOneExecutor::Finish() {
  FDateValues.clear();
  const int Pending = FUncommitted;
  FUncommitted = 0;
  if (FDBHelper->UseTransaction() && Pending > 0 && !FQuery->Connection()->InTransaction())
    throw EDestinationLost("ORA-03114: not connected to ORACLE", Pending);
  try {
    if (FDBHelper->UseTransaction() && FQuery->Connection()->InTransaction()) FQuery->Connection()->Commit();
  } catch (const std::exception& E) {
    if (!ConnectionLost()) throw;
    // An empty transaction loses nothing with the connection.
    if (Pending > 0) throw EDestinationLost(E.what(), Pending);
    TLog::GetLogger("Global").Debug(std::string("TOneByOneExecutor.Finish: ") + E.what());
  }
  if (!FSqlCreator->HasLobFields() && FQuery->Prepared()) FQuery->Unprepare();
}
