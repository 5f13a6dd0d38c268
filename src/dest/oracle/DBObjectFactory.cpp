/*
 * Builds every object that depends on the database type by name: GetDBClassName joins the type key
 * and a role suffix, the class registry creates the object, and CreateTypedObject checks its base
 * class or raises a cast error. TDBObjectFactory's constructor builds the logon first, then the
 * dictionary and the SQL executor, both on the logon's connection. It releases them in the reverse
 * order. TDBConvertObjectFactory gives writers the connection set on it, or else the destination
 * factory's connection. Two file-level pointers hold the destination factories; the setters only
 * store them and take no ownership.
 */
#include "dest/oracle/DBObjectFactory.h"

#include "db/Connection.h"
#include "dest/oracle/DBDictionary.h"
#include "dest/oracle/DBHelper.h"
#include "dest/oracle/DBUtil.h"
#include "dest/oracle/SqlExecutor.h"
#include "dest/oracle/UniDBWriter.h"
#include "engine/session/RttiUtil.h"
#include "engine/write/DataWriter.h"
#include "logon/DBLogon.h"
#include "logon/DBLogonOption.h"
#include "text/Exception.h"
#include "typing/DateFormatParser.h"

namespace {
TDBObjectFactory* GDestDBObjectFactory = nullptr;
TDBConvertObjectFactory* GDestDBConvertObjectFactory = nullptr;
}  // namespace

// The header's CreateTypedObject template calls this, so the header itself does not need the
// registry utility.
std::unique_ptr<TObject> CreateRegisteredObject(const std::string& QualifiedName) {
  return TRttiUtil::CreateObject(QualifiedName);
}

void RaiseCastError(const std::string& GeneralName, const std::string& ExpectedName, const TObject* Actual) {
  // A null Actual is reported as "nil"; for example "Cast Error: TObject to TDBHelper, Real type:
  // nil".
  throw Exception("Cast Error: " + GeneralName + " to " + ExpectedName +
                  ", Real type: " + (Actual ? Actual->ClassName() : std::string("nil")));
}

// The logon must exist first, because the dictionary and the executor are both given a pointer to
// its connection. If CreateLogon throws, nothing else is built.
TDBObjectFactory::TDBObjectFactory(const std::string& DBType) : FDBType(DBType) {
  FLogon = CreateLogon(DBType);
  FDictionary = CreateDictionary(&FLogon->Connection());
  FSqlExecutor = CreateSqlExecutor(&FLogon->Connection());
}

// The explicit resets free the executor and the dictionary, which hold the logon's connection,
// before the logon that owns it, whatever order the members are declared in.
TDBObjectFactory::~TDBObjectFactory() {
  FSqlExecutor.reset();
  FDictionary.reset();
  FLogon.reset();
}

std::string TDBObjectFactory::GetDBType() const { return FDBType; }
TDBDictionary* TDBObjectFactory::GetDictionary() const { return FDictionary.get(); }
TDBLogon* TDBObjectFactory::GetLogon() const { return FLogon.get(); }
TUniSqlExecutor* TDBObjectFactory::GetSqlExecutor() const { return FSqlExecutor.get(); }
// After construction FLogon is always set; the null branch only covers a logon that has already
// been released.
TConnection* TDBObjectFactory::GetConnection() const { return FLogon ? &FLogon->Connection() : nullptr; }

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(TConnection* Connection) {
  // The connection's provider name is mapped back to a type key. A null connection gives an empty
  // key, so the class name becomes "UDBDictionary.TDBDictionary".
  auto Dictionary = CreateTypedObject<TDBDictionary>(
      GetDBClassName(Connection ? Connection->ProviderName() : std::string(), ROLE_DBDICTIONARY), "TDBDictionary");
  Dictionary->SetConnection(Connection);
  return Dictionary;
}

std::unique_ptr<TUniSqlExecutor> TDBObjectFactory::CreateSqlExecutor(TConnection* Connection) {
  return std::make_unique<TUniSqlExecutor>(Connection);
}

std::unique_ptr<TConnection> TDBObjectFactory::CreateConnection(const std::string& DBType) {
  auto Connection = std::make_unique<TConnection>();
  Connection->SetLoginPrompt(false);
  // The type key goes through a round trip to a display name. "MsSql" is not matched by any
  // provider pattern and stays "MsSql", then becomes "SQL Server", which GetDBTypeByProvider later
  // maps back to "MsSql". "Oracle" stays "Oracle" all the way.
  Connection->SetProviderName(GetDBTypeDisplayName(GetDBTypeByProvider(DBType)));
  return Connection;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelperFor(const std::string& DBTypeOrProvider) {
  return CreateTypedObject<TDBHelper>(GetDBClassName(DBTypeOrProvider, ROLE_DBHELPER), "TDBHelper");
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(const std::string& DBType) {
  return CreateTypedObject<TDBLogonOption>(GetDBClassName(DBType, ROLE_DBLOGONOPTION), "TDBLogonOption");
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(const std::string& DBType) {
  auto Logon = std::make_unique<TDBLogon>(DBType, CreateConnection(DBType), CreateLogonOption(DBType));
  // The helper is a temporary; only its test statement is kept on the logon.
  Logon->SetTestStatement(CreateDBHelperFor(DBType)->GetTestSql());
  return Logon;
}

TConnection* TDBConvertObjectFactory::GetConnection() const {
  // A connection set explicitly always takes precedence over the fallback.
  if (FConnection) return FConnection;
  // Before the application hands over the logged-on connection, the destination side's own.
  return GDestDBObjectFactory ? GDestDBObjectFactory->GetConnection() : nullptr;
}

std::string TDBConvertObjectFactory::GetDBType() const {
  const TConnection* Connection = GetConnection();
  // With no connection at all, the type key is empty, and so are the class names built from it.
  return GetDBTypeByProvider(Connection ? Connection->ProviderName() : std::string());
}

std::unique_ptr<TDataWriter> TDBConvertObjectFactory::CreateWriter() const {
  auto Writer = CreateTypedObject<TDataWriter>(GetDBClassName(GetDBType(), ROLE_WRITER), "TDataWriter");
  // Only writers that derive from TUniDBWriter receive the connection; any other writer is
  // returned exactly as the registry made it.
  if (auto* UniWriter = dynamic_cast<TUniDBWriter*>(Writer.get())) UniWriter->SetConnection(GetConnection());
  return Writer;
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(const std::string& DBType) {
  return CreateTypedObject<TDateFormatParser>(GetDBClassName(DBType, ROLE_DATEFORMATPARSER), "TDateFormatParser");
}

TDBObjectFactory* DestDBObjectFactory() { return GDestDBObjectFactory; }
// The setters store the pointer only; the caller must keep the factory alive for as long as it
// stays published.
void SetDestDBObjectFactory(TDBObjectFactory* Factory) { GDestDBObjectFactory = Factory; }
TDBConvertObjectFactory* DestDBConvertObjectFactory() { return GDestDBConvertObjectFactory; }
void SetDestDBConvertObjectFactory(TDBConvertObjectFactory* Factory) { GDestDBConvertObjectFactory = Factory; }
