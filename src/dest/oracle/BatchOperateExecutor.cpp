#include "dest/oracle/BatchOperateExecutor.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "typing/NumberFormatParser.h"

using namespace TextUtil;

namespace {

// Rows per batch for a row weight: the wider the row, the fewer rows per array execution.
int BatchSizeForWeight(int W) {
  if (W < 20) return 1000;
  if (W < 25) return 800;
  if (W < 30) return 600;
  if (W < 35) return 500;
  if (W < 40) return 400;
  if (W < 45) return 300;
  if (W < 50) return 200;
  return 100;
}

// The separator between the column part and the values part of an insert statement.
const char* const VALUES_SEPARATOR = "\r\n  values (";

}  // namespace

TBatchOperateExecutor::TBatchOperateExecutor() = default;
TBatchOperateExecutor::~TBatchOperateExecutor() = default;

int TBatchOperateExecutor::GetBatchSize(const std::vector<TFieldType>& FieldTypes) {
  int Weight = 0;
  for (TFieldType T : FieldTypes) Weight += IsDateTimeType(T) ? 2 : IsLobType(T) ? 5 : 1;
  return BatchSizeForWeight(Weight);
}

void TBatchOperateExecutor::Prepare() {
  FQuery->SetSQL(FSqlCreator->GetParamInsertSql());
  FFieldTypes.clear();
  FParams.clear();
  for (int i = 0; i < FSqlCreator->FieldCount(); ++i) {
    const TFieldType Type = FSqlCreator->FieldType(i);
    FFieldTypes.push_back(Type);
    TParam& Param = FQuery->ParamByName(FSqlCreator->ParamName(i));
    TFieldType ParamType = Type;
    if (IsIntegerFieldType(Type))
      ParamType = TFieldType::ftInteger;
    else if (IsFloatFieldType(Type))
      ParamType = TFieldType::ftFloat;
    else if (IsDateTimeType(Type))
      ParamType = TFieldType::ftString;
    Param.SetDataType(ParamType);
    Param.SetParamType(TParamType::ptInput);
    FParams.push_back(&Param);
  }
  FBatchSize = GetBatchSize(FFieldTypes);
  FQuery->Params().SetArraySize(FBatchSize);

  const std::string Insert = FSqlCreator->GetInsertSql();
  size_t At = Insert.find(VALUES_SEPARATOR);
  if (At == std::string::npos) throw Exception("TBatchOperateExecutor.Prepare: no values part in " + Insert);
  At += 2;  // behind CR LF
  const size_t ValuesEnd = Insert.find("values", At) + 6;
  FPrefix = Insert.substr(0, ValuesEnd);
  FRowTemplate = "\r\n" + Insert.substr(ValuesEnd);
  FRows.clear();
  FFallbackQuery = std::make_unique<TQuery>(FQuery->Connection());
}

void TBatchOperateExecutor::BeginRecord() { FCurrentValues.assign(FParams.size(), std::string()); }

void TBatchOperateExecutor::BindItem(int Index, int Item, const std::string& Value) {
  TParam& Param = *FParams[Index];
  const TFieldType Type = FFieldTypes[Index];
  if (IsNullText(Value) || FSqlCreator->IsNullIfValue(Index, Value)) {
    Param.SetItemNull(Item);
    return;
  }
  if (IsLobType(Type)) {
    if (IsBinaryLobType(Type))
      Param.SetItemAsBytes(Item, Value);
    else
      Param.SetItemAsString(Item, Value);
    return;
  }
  if (IsIntegerFieldType(Type) || IsFloatFieldType(Type)) {
    std::string V = Trim(Value);
    if (IsEmptyNumberText(V)) {
      Param.SetItemNull(Item);
      return;
    }
    // "(42)" stands for 42, as in the literal and the one-row-at-a-time forms.
    const size_t Open = V.find('(');
    if (Open != std::string::npos) {
      const size_t Close = V.find(')', Open + 1);
      V = V.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
    }
    const std::string Number = FSqlCreator->ParseNumber(Index, V, PURPOSE_DB);
    int64_t IntValue = 0;
    double FloatValue = 0;
    if (IsIntegerFieldType(Type) && TryStrToInt64(Number, IntValue))
      Param.SetItemAsInteger(Item, IntValue);
    else if (TryReadFloatText(Number, FloatValue))
      Param.SetItemAsFloat(Item, FloatValue);
    else
      Param.SetItemAsString(Item, Number);  // the server reads it or rejects the row
    return;
  }
  if (Type == TFieldType::ftBoolean) {
    bool B = false;
    if (Value.empty() || UpperCase(Value) == "N/A")
      Param.SetItemNull(Item);
    else
      Param.SetItemAsBoolean(Item, TryReadBoolean(Value, B) && B);
    return;
  }
  if (IsDateTimeType(Type)) {
    // Null and zero-date tokens are bound as null, as the literal form writes them.
    if (TSqlCreator::IsNullDateText(Trim(Value))) {
      Param.SetItemNull(Item);
      return;
    }
    Param.SetItemAsString(Item, FSqlCreator->ConvertDateText(Index, Value));
    return;
  }
  Param.SetItemAsString(Item, Value);
}

void TBatchOperateExecutor::SetValue(int, int Index, const std::string& Value) {
  try {
    if (FCurrentValues.size() != FParams.size()) FCurrentValues.resize(FParams.size());
    FCurrentValues[Index] = Value;
    // The element is the row's place in the current batch, so a flush at the end of one file of a
    // set starts the next file's rows at element 0 again.
    BindItem(Index, static_cast<int>(FRows.size()), Value);
  } catch (const std::exception& E) {
    throw Exception("TBatchOperateExecutor.SetValue " + FSqlCreator->FieldName(Index) + "\r\n" + E.what());
  }
}

void TBatchOperateExecutor::Write(int RowNo) {
  FLastRowNo = RowNo;
  FRows.push_back(std::move(FCurrentValues));
  FCurrentValues.clear();
  if (static_cast<int>(FRows.size()) >= FBatchSize) ExecureBatch(static_cast<int>(FRows.size()), true);
}

void TBatchOperateExecutor::Flush() {
  if (!FRows.empty()) ExecureBatch(static_cast<int>(FRows.size()), false);
}

void TBatchOperateExecutor::RaiseLost(const std::string& Message, int First, bool InWrite) {
  const int Lost = static_cast<int>(FRows.size()) - First - (InWrite ? 1 : 0);
  FRows.clear();
  throw EDestinationLost(Message, Lost < 0 ? 0 : Lost);
}

void TBatchOperateExecutor::ExecureBatch(int Count, bool InWrite) {
  try {
    ++FExecutionCount;
    FQuery->Execute(Count, 0);
    FRows.clear();
  } catch (const std::exception& E) {
    TLog::GetLogger("Global").Error(std::string("TBatchOperateExecutor.ExecureBatch \r\n") + E.what());
    FErrorCount = 0;
    FErrors.Clear();
    FErrorRowsText.clear();
    FErrorRows.clear();
    // A failed array execution writes none of its rows; without a connection none can follow.
    if (!FQuery->Connection()->Connected()) RaiseLost(E.what(), 0, InWrite);
    try {
      WriteRowsOneByOne(InWrite);
    } catch (...) {
      FRows.clear();
      throw;
    }
    FRows.clear();
  }
}

std::string TBatchOperateExecutor::RowLiteral(const std::vector<std::string>& Values) {
  std::string Literal = FRowTemplate;
  for (size_t i = 0; i < Values.size(); ++i)
    Literal = FSqlCreator->ReplaceParamWithValue(Literal, static_cast<int>(i), Values[i]);
  return Literal;
}

void TBatchOperateExecutor::WriteRowsOneByOne(bool InWrite) {
  FErrorCount = 0;
  FErrors.Clear();
  FErrorRowsText.clear();
  FErrorRows.clear();
  std::string Indexes;
  const int Queued = static_cast<int>(FRows.size());
  for (int i = 0; i < Queued; ++i) {
    std::string Literal;
    std::string Statement;
    try {
      Literal = RowLiteral(FRows[i]);
      Statement = FPrefix + Literal;
      FFallbackQuery->SetSQL(Statement);
      FFallbackQuery->Execute();
    } catch (const std::exception& E) {
      // Rows before this one are written (each on its own) or listed as failed; this and the rest
      // are not written. The failed ones stay readable through the error list and rows.
      if (!FFallbackQuery->Connection()->Connected()) RaiseLost(E.what(), i, InWrite);
      ++FErrorCount;
      const int RowNumber = FLastRowNo - Queued + 1 + i + 1;
      // A value that cannot be written as a literal (a text that is no number) fails its row here.
      if (Statement.empty()) {
        AddError(RowNumber, E.what(), Join(FRows[i], ","));
      } else {
        AddError(RowNumber, Statement + "\r\n" + E.what(), Statement);
      }
      Indexes += " " + std::to_string(RowNumber);
      // The row's values as they stand in the literal: between its first "(" and last ")".
      std::string Values = Literal.empty() ? Join(FRows[i], ",") : Trim(Literal);
      if (!Literal.empty()) {
        const size_t Open = Values.find('(');
        if (Open != std::string::npos) Values = Values.substr(Open + 1);
        const size_t Close = Values.rfind(')');
        if (Close != std::string::npos) Values.resize(Close);
      }
      FErrorRowsText += "\r\n" + Values;
      FErrorRows.push_back(FRows[i]);
    }
  }
  if (FErrorCount > 0) throw Exception("Write error at index: " + Indexes);
}
