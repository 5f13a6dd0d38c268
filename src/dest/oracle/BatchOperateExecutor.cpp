#include "dest/oracle/BatchOperateExecutor.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlCreator.h"
#include "dest/oracle/ValueBinder.h"
#include "engine/run/BreakableCall.h"
#include "engine/write/DataWriter.h"
#include "log/Log.h"
#include "text/Exception.h"
#include "text/TextUtil.h"

using namespace TextUtil;

namespace {

//! Longest string literal the server reads (ORA-01704 beyond); a row with a longer value is written
//! again with its values bound.
constexpr size_t MAX_LITERAL_BYTES = 4000;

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

TBatchOperateExecutor::TBatchOperateExecutor() : FRowPool(std::make_shared<TRowPool>()) {}
TBatchOperateExecutor::~TBatchOperateExecutor() = default;

int TBatchOperateExecutor::GetBatchSize(const std::vector<TFieldType>& FieldTypes) {
  int Weight = 0;
  for (TFieldType T : FieldTypes) Weight += IsDateTimeType(T) ? 2 : IsLobType(T) ? 5 : 1;
  return BatchSizeForWeight(Weight);
}

int TBatchOperateExecutor::PrepareArrayInsert(TQuery& Query, TSqlCreator& Creator, TValueBinder& Binder,
                                              std::vector<TParam*>& Params, std::vector<int>& TextSlots,
                                              std::vector<TFieldType>& Types) {
  Query.SetSQL(Creator.GetParamInsertSql());
  Types.clear();
  Params.clear();
  for (int i = 0; i < Creator.FieldCount(); ++i) {
    const TFieldType Type = Creator.FieldType(i);
    Types.push_back(Type);
    TParam& Param = Query.ParamByName(Creator.ParamName(i));
    Binder.TypeArrayParam(i, Type, Param);
    Params.push_back(&Param);
  }
  // A date the client reads itself has a second parameter for the values it cannot read.
  TextSlots.assign(Types.size(), -1);
  for (size_t i = 0; i < Types.size(); ++i) {
    if (!Creator.HasNativeDate(static_cast<int>(i))) continue;
    TParam& Text = Query.ParamByName(Creator.DateTextParamName(static_cast<int>(i)));
    Text.SetDataType(TFieldType::ftString);
    Text.SetParamType(TParamType::ptInput);
    TextSlots[i] = static_cast<int>(Params.size());
    Params.push_back(&Text);
  }
  const int Size = GetBatchSize(Types);
  Query.Params().SetArraySize(Size);
  return Size;
}

void TBatchOperateExecutor::Prepare() {
  FBinder = std::make_unique<TValueBinder>(*FSqlCreator);
  FBinder->UseConnection(*FQuery->Connection());
  FBatchSize = PrepareArrayInsert(*FQuery, *FSqlCreator, *FBinder, FParams, FTextSlots, FFieldTypes);
  FFieldCount = FFieldTypes.size();

  const std::string Insert = FSqlCreator->GetInsertSql();
  size_t At = Insert.find(VALUES_SEPARATOR);
  if (At == std::string::npos) throw Exception("TBatchOperateExecutor.Prepare: no values part in " + Insert);
  At += 2;  // behind CR LF
  const size_t ValuesEnd = Insert.find("values", At) + 6;
  FPrefix = Insert.substr(0, ValuesEnd);
  FRowTemplate = "\r\n" + Insert.substr(ValuesEnd);
  FRows.clear();
  FQueued = 0;
  FFallbackQuery = std::make_unique<TQuery>(FQuery->Connection());
}

void TBatchOperateExecutor::BeginRecord() { FCurrentValues.assign(FFieldCount, std::string()); }

//! The value lists of rows converted ahead that have ended, for the rows to come: a folder's files
//! each read their rows through a pipeline of their own, and a row that starts with the lists (and
//! their text buffers) of an earlier one allocates nothing. Shared by the executor and its rows, which
//! may end after it, from either thread.
class TBatchOperateExecutor::TRowPool {
public:
  //! Rows kept at most (more than a pipeline holds at a time).
  static constexpr size_t MAX_KEPT = 4096;

  void Take(std::vector<TParamValue>& Items, std::vector<std::string>& Values) {
    std::lock_guard<std::mutex> Lock(FMutex);
    if (FFree.empty()) return;
    Items.swap(FFree.back().Items);
    Values.swap(FFree.back().Values);
    FFree.pop_back();
  }
  void Give(std::vector<TParamValue>& Items, std::vector<std::string>& Values) noexcept {
    try {
      std::lock_guard<std::mutex> Lock(FMutex);
      if (FFree.size() >= MAX_KEPT) return;
      FFree.emplace_back();
      FFree.back().Items.swap(Items);
      FFree.back().Values.swap(Values);
    } catch (...) {
      // Not kept: the row's lists are freed with it.
    }
  }

private:
  struct TLists {
    std::vector<TParamValue> Items;
    std::vector<std::string> Values;
  };
  std::mutex FMutex;
  std::vector<TLists> FFree;
};

namespace {

//! A row converted ahead: its bound values and the raw ones a failed batch writes as literals.
struct TBatchRow : TPreparedRow {
  explicit TBatchRow(std::shared_ptr<TBatchOperateExecutor::TRowPool> Pool) : FPool(std::move(Pool)) {
    FPool->Take(Items, Values);
  }
  ~TBatchRow() override { FPool->Give(Items, Values); }
  TBatchRow(const TBatchRow&) = delete;
  TBatchRow& operator=(const TBatchRow&) = delete;

  std::vector<TParamValue> Items;
  std::vector<std::string> Values;
  //! Per field: its item is a text that is the raw value as it stands (not copied into the item).
  std::vector<char> AsIs;

  const TBatchOperateExecutor::TRowPool* Pool() const { return FPool.get(); }

private:
  std::shared_ptr<TBatchOperateExecutor::TRowPool> FPool;
};

}  // namespace

void TBatchOperateExecutor::BindValue(int Index, const std::string& Value, TParamValue& Out, TParamValue* TextOut) {
  FBinder->Bind(Index, FFieldTypes[Index], Value, Out, TextOut);
}

void TBatchOperateExecutor::SetValue(int, int Index, const std::string& Value) {
  try {
    if (FCurrentValues.size() != FFieldCount) FCurrentValues.resize(FFieldCount);
    FCurrentValues[Index] = Value;
    // The element is the row's place in the current batch, so a flush at the end of one file of a
    // set starts the next file's rows at element 0 again.
    const int Slot = static_cast<int>(FQueued);
    const int TextSlot = FTextSlots[Index];
    BindValue(Index, Value, FParams[Index]->Item(Slot), TextSlot >= 0 ? &FParams[TextSlot]->Item(Slot) : nullptr);
  } catch (const std::exception&) {
    RethrowWithContext("TBatchOperateExecutor.SetValue " + FSqlCreator->FieldName(Index) + "\r\n");
  }
}

std::unique_ptr<TPreparedRow> TBatchOperateExecutor::NewPreparedRow() const { return std::make_unique<TBatchRow>(FRowPool); }

bool TBatchOperateExecutor::OwnsPreparedRow(const TPreparedRow& Row) const {
  const auto* R = dynamic_cast<const TBatchRow*>(&Row);
  return R && R->Pool() == FRowPool.get();
}

int TBatchOperateExecutor::ConvertAhead(std::vector<std::string>& Values, TPreparedRow& Row, std::string& Message) {
  TBatchRow& R = static_cast<TBatchRow&>(Row);
  const size_t K = FFieldCount;
  // Fields beyond the source's columns get the empty text, as in the row's literal.
  if (Values.size() < K) Values.resize(K);
  R.Items.resize(FParams.size());
  R.AsIs.resize(K);
  // The lists' elements, read once for the fields (the binder's writes leave them where they are).
  const int* const TextSlots = FTextSlots.data();
  const TFieldType* const Types = FFieldTypes.data();
  const std::string* const In = Values.data();
  TParamValue* const Items = R.Items.data();
  char* const AsIsOut = R.AsIs.data();
  TValueBinder& Binder = *FBinder;
  std::lock_guard<std::mutex> Lock(FConvertMutex);
  for (size_t I = 0; I < K; ++I) {
    try {
      const int TextSlot = TextSlots[I];
      // A text bound as it stands is taken from the raw value when the row is written: one copy.
      bool AsIs = false;
      Binder.Bind(static_cast<int>(I), Types[I], In[I], Items[I], TextSlot >= 0 ? &Items[TextSlot] : nullptr, &AsIs);
      AsIsOut[I] = AsIs;
    } catch (const std::exception& E) {
      Message = "TBatchOperateExecutor.SetValue " + FSqlCreator->FieldName(static_cast<int>(I)) + "\r\n" + E.what();
      return static_cast<int>(I);
    }
  }
  // The raw values stay with the row; the caller gets the strings of an earlier row to reuse.
  Values.resize(K);
  R.Values.swap(Values);
  Message.clear();
  return -1;
}

void TBatchOperateExecutor::WritePrepared(int RowNo, TPreparedRow& Row) {
  TBatchRow& R = static_cast<TBatchRow&>(Row);
  const size_t Slot = FQueued;
  const size_t Count = std::min(FParams.size(), R.Items.size());
  const size_t AsIsCount = std::min(R.AsIs.size(), R.Values.size());
  TParam* const* const Params = FParams.data();
  TParamValue* const Items = R.Items.data();
  const char* const AsIs = R.AsIs.data();
  const std::string* const Raw = R.Values.data();
  // Every parameter's array holds FBatchSize elements (PrepareArrayInsert), more than rows are queued.
  if (Count && Slot >= static_cast<size_t>(Params[0]->ArraySize()))
    throw Exception("TBatchOperateExecutor.WritePrepared: the parameters' arrays are too short");
  for (size_t I = 0; I < Count; ++I) {
    TParamValue& To = Params[I]->Items()[Slot];
    TParamValue& From = Items[I];
    // A null's text is never read (most second parameters of dates are null).
    if (From.IsNull()) {
      To.Kind = TParamValue::TKind::Null;
    } else if (I < AsIsCount && AsIs[I]) {
      To.Kind = TParamValue::TKind::String;
      To.Text = Raw[I];
    } else {
      To.Take(From);
    }
  }
  NextRowValues().swap(R.Values);
  Queued(RowNo);
}

void TBatchOperateExecutor::Write(int RowNo) {
  NextRowValues().swap(FCurrentValues);
  FCurrentValues.clear();
  Queued(RowNo);
}

void TBatchOperateExecutor::Queued(int RowNo) {
  FLastRowNo = RowNo;
  ++FQueued;
  if (static_cast<int>(FQueued) >= FBatchSize) ExecureBatch(static_cast<int>(FQueued), true);
}

void TBatchOperateExecutor::Flush() {
  if (FQueued) ExecureBatch(static_cast<int>(FQueued), false);
}

void TBatchOperateExecutor::RaiseLost(const std::string& Message, int First, bool InWrite) {
  const int Lost = static_cast<int>(FQueued) - First - (InWrite ? 1 : 0);
  ClearRows();
  throw EDestinationLost(Message, Lost < 0 ? 0 : Lost);
}

void TBatchOperateExecutor::ExecureBatch(int Count, bool InWrite) {
  try {
    ++FExecutionCount;
    RunBreakableCall(*FQuery->Connection(), [&] { FQuery->Execute(Count, 0); });
    ClearRows();
  } catch (const std::exception& E) {
    TLog::GetLogger("Global").Error(std::string("TBatchOperateExecutor.ExecureBatch \r\n") + E.what());
    FErrorCount = 0;
    FErrors.Clear();
    FErrorRowsText.clear();
    FErrorRows.clear();
    // A Stop broke the batch: none of its rows was written, and none is tried again on its own.
    if (const auto* Server = dynamic_cast<const EDatabaseError*>(&E); Server && Server->ErrorCode() == ORA_CANCELLED) {
      const int Cancelled = static_cast<int>(FQueued) - (InWrite ? 1 : 0);
      ClearRows();
      throw EWriteCancelled(E.what(), Cancelled < 0 ? 0 : Cancelled);
    }
    // A failed array execution writes none of its rows; without a connection none can follow.
    if (!FQuery->Connection()->Connected()) RaiseLost(E.what(), 0, InWrite);
    try {
      WriteRowsOneByOne(InWrite);
    } catch (...) {
      ClearRows();
      throw;
    }
    ClearRows();
  }
}

std::string TBatchOperateExecutor::RowLiteral(const std::vector<std::string>& Values) {
  std::string Literal = FRowTemplate;
  for (size_t i = 0; i < Values.size(); ++i)
    Literal = FBinder->ReplaceParamWithValue(Literal, static_cast<int>(i), Values[i]);
  return Literal;
}

void TBatchOperateExecutor::WriteRowsOneByOne(bool InWrite) {
  std::lock_guard<std::mutex> Lock(FConvertMutex);
  FErrorCount = 0;
  FErrors.Clear();
  FErrorRowsText.clear();
  FErrorRows.clear();
  std::string Indexes;
  // The code and state of the first row the server refused, carried by the batch's error.
  bool ServerRefused = false;
  int FirstCode = 0;
  std::string FirstSqlState;
  const int Queued = static_cast<int>(FQueued);
  for (int i = 0; i < Queued; ++i) {
    std::string Literal;
    std::string Statement;
    bool TooLongForLiteral = false;
    try {
      TooLongForLiteral = std::any_of(FRows[i].begin(), FRows[i].end(),
                                                 [](const std::string& V) { return V.size() > MAX_LITERAL_BYTES; });
      if (TooLongForLiteral) {
        // No literal is made of such a row: it would copy its large values twice more.
        FQuery->Execute(1, i);  // the batch's bound values of this row
      } else {
        Literal = RowLiteral(FRows[i]);
        Statement = FPrefix + Literal;
        FFallbackQuery->SetSQL(Statement);
        FFallbackQuery->Execute();
      }
    } catch (const std::exception& E) {
      // Rows before this one are written (each on its own) or listed as failed; this and the rest
      // are not written. The failed ones stay readable through the error list and rows.
      if (!FFallbackQuery->Connection()->Connected()) RaiseLost(E.what(), i, InWrite);
      ++FErrorCount;
      if (const auto* Server = dynamic_cast<const EDatabaseError*>(&E); Server && !ServerRefused) {
        ServerRefused = true;
        FirstCode = Server->ErrorCode();
        FirstSqlState = Server->SqlState();
      }
      const int RowNumber = FLastRowNo - Queued + 1 + i + 1;
      // A value that cannot be written as a literal (a text that is no number) fails its row here.
      // The entry names the statement and the values by their first bytes: the row is kept whole in
      // the bad-record file.
      if (TooLongForLiteral) {
        // Bound as the batch was: its values, each by its first bytes, stand where a statement would.
        std::string Values;
        for (const std::string& V : FRows[i]) {
          if (!Values.empty()) Values += ',';
          Values += MessageValue(V, LISTED_STATEMENT_BYTES);
        }
        Values = MessageValue(Values, LISTED_STATEMENT_BYTES);
        AddError(RowNumber, Values + "\r\n" + MessageValue(E.what(), LISTED_STATEMENT_BYTES), Values);
      } else if (Statement.empty()) {
        AddError(RowNumber, MessageValue(E.what(), LISTED_STATEMENT_BYTES), Join(FRows[i], ","));
      } else {
        AddError(RowNumber,
                 MessageValue(Statement, LISTED_STATEMENT_BYTES) + "\r\n" + MessageValue(E.what(), LISTED_STATEMENT_BYTES),
                 Statement);
      }
      Indexes += " " + std::to_string(RowNumber);
      // The row's values as they stand in the literal: between its first "(" and last ")". They are
      // appended where they are kept, and the row moves to the rows kept (the batch is cleared
      // after this), so that a large value is not copied more than once here.
      FErrorRowsText += "\r\n";
      if (Literal.empty()) {
        for (size_t V = 0; V < FRows[i].size(); ++V) {
          if (V > 0) FErrorRowsText += ',';
          FErrorRowsText += FRows[i][V];
        }
      } else {
        std::string_view Values = TrimView(Literal);
        const size_t Open = Values.find('(');
        if (Open != std::string_view::npos) Values.remove_prefix(Open + 1);
        const size_t Close = Values.rfind(')');
        if (Close != std::string_view::npos) Values = Values.substr(0, Close);
        FErrorRowsText += Values;
      }
      FErrorRows.push_back(std::move(FRows[i]));
    }
  }
  if (FErrorCount == 0) return;
  const std::string Message = "Write error at index: " + Indexes;
  if (ServerRefused) throw EDatabaseError(Message, FirstCode, FirstSqlState);
  throw Exception(Message);
}
