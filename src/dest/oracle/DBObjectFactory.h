#pragma once
// Everything that depends on the database type is created by name: the type key and a role suffix
// give the unit-qualified class name ("UOracleDBHelper.TOracleDBHelper"), the class registry creates
// the object, and the factory checks that it is of the expected base class ("Cast Error: ...").
// TDBObjectFactory exists once per database side for the life of the program and owns that side's
// logon (with its connection), dictionary and SQL executor; TDBConvertObjectFactory makes the
// per-run objects (writers, date format parsers) from the side's connection. The application
// object creates both for the destination side and publishes them through the setters below.
#include <memory>
#include <string>

#include "text/Object.h"

class TConnection;
class TDBHelper;
class TDBDictionary;
class TDBLogon;
class TDBLogonOption;
class TUniSqlExecutor;
class TDataWriter;
class TDateFormatParser;

// Role suffixes of the class names made by GetDBClassName.
inline constexpr const char* ROLE_DBHELPER = "DBHelper";
inline constexpr const char* ROLE_DBDICTIONARY = "DBDictionary";
inline constexpr const char* ROLE_LOGONFORM = "LogonForm";
inline constexpr const char* ROLE_DBLOGONOPTION = "DBLogonOption";
inline constexpr const char* ROLE_TABLECREATOR = "TableCreator";
inline constexpr const char* ROLE_READER = "Reader";
inline constexpr const char* ROLE_WRITER = "Writer";
inline constexpr const char* ROLE_DATEFORMATPARSER = "DateFormatParser";

class TDBObjectFactory : public TObject {
public:
  //! Creates, in order, the logon for DBType, the dictionary on the logon's connection and the SQL
  //! executor on it.
  explicit TDBObjectFactory(const std::string& DBType);
  ~TDBObjectFactory() override;
  TDBObjectFactory(const TDBObjectFactory&) = delete;
  TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;
  std::string ClassName() const override { return "TDBObjectFactory"; }

  virtual std::string GetDBType() const;
  virtual TDBDictionary* GetDictionary() const;
  virtual TDBLogon* GetLogon() const;
  virtual TUniSqlExecutor* GetSqlExecutor() const;
  //! The logon's connection component.
  TConnection* GetConnection() const;

  //! The dictionary class for the connection's provider, given the connection.
  static std::unique_ptr<TDBDictionary> CreateDictionary(TConnection* Connection);
  static std::unique_ptr<TUniSqlExecutor> CreateSqlExecutor(TConnection* Connection);
  //! A new, closed connection whose provider name is GetDBTypeDisplayName(GetDBTypeByProvider(DBType)).
  static std::unique_ptr<TConnection> CreateConnection(const std::string& DBType);
  static std::unique_ptr<TDBHelper> CreateDBHelperFor(const std::string& DBTypeOrProvider);
  static std::unique_ptr<TDBLogonOption> CreateLogonOption(const std::string& DBType);
  static std::unique_ptr<TDBLogon> CreateLogon(const std::string& DBType);

private:
  std::string FDBType;
  std::unique_ptr<TDBLogon> FLogon;
  std::unique_ptr<TDBDictionary> FDictionary;
  std::unique_ptr<TUniSqlExecutor> FSqlExecutor;
};

class TDBConvertObjectFactory : public TObject {
public:
  std::string ClassName() const override { return "TDBConvertObjectFactory"; }

  //! The connection the writers are given; not owned.
  void SetConnection(TConnection* Connection) { FConnection = Connection; }
  //! The connection set, else the destination object factory's connection.
  TConnection* GetConnection() const;
  //! GetDBTypeByProvider of the connection's provider name ("Oracle").
  std::string GetDBType() const;
  //! The "Writer" class for the connection's type (TOracleWriter), given the connection.
  std::unique_ptr<TDataWriter> CreateWriter() const;
  //! The "DateFormatParser" class for DBType (TOracleDateFormatParser).
  static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& DBType);

private:
  TConnection* FConnection = nullptr;
};

//! Creates an object through the class registry; raises "Can not find class type: " + name.
std::unique_ptr<TObject> CreateRegisteredObject(const std::string& QualifiedName);
//! Raises "Cast Error: " + GeneralName + " to " + ExpectedName + ", Real type: " + the actual class.
[[noreturn]] void RaiseCastError(const std::string& GeneralName, const std::string& ExpectedName,
                                 const TObject* Actual);

//! Creates an object through the class registry and checks it is a T (ExpectedName is T's name).
template <class T>
std::unique_ptr<T> CreateTypedObject(const std::string& QualifiedName, const std::string& ExpectedName) {
  std::unique_ptr<TObject> Obj = CreateRegisteredObject(QualifiedName);
  T* Typed = dynamic_cast<T*>(Obj.get());
  if (!Typed) RaiseCastError("TObject", ExpectedName, Obj.get());
  Obj.release();
  return std::unique_ptr<T>(Typed);
}

// The destination side's factories, owned by the application object; null until it sets them.
TDBObjectFactory* DestDBObjectFactory();
void SetDestDBObjectFactory(TDBObjectFactory* Factory);
TDBConvertObjectFactory* DestDBConvertObjectFactory();
void SetDestDBConvertObjectFactory(TDBConvertObjectFactory* Factory);
