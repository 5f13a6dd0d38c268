#pragma once
// The database-conversion level of the application object: it derives the source and destination
// database types from the product's conversion key, creates the database object factories of both
// sides (either may be absent; the destination may be the source's very factory), publishes them,
// and runs the command-line processor with them.
#include <memory>
#include <string>

#include "app/ConvertApp.h"

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertApp : public TConvertApp {
public:
  ~TDBConvertApp() override;

  //! The registered instance as a TDBConvertApp; raises "TDBConvertApp not create." otherwise.
  static TDBConvertApp& DBConvertApp();

  bool RunCommandLine() override;
  //! Inherited text, then "Source DB Version: " / "Dest DB Version: " of connected sides.
  void GetSystemInfo(std::string& Info) const override;
  void CreateDBFactories() override;
  void FreeDBFactories() override;
  TDBLogonOption* SourceLogonOption() override;
  TDBLogonOption* DestLogonOption() override;

  // Virtual operations of this level, in their fixed order.
  virtual void InitSourceDBType();
  virtual void InitDestDBType();
  virtual bool IsSameDB() const { return false; }

  //! The product's conversion key: source name + "To" + destination name ("XmlToOra").
  virtual std::string ConversionKey() const = 0;
  //! "My" -> "Mysql", "Ora" -> "Oracle", "PG" -> "Postgres", "Sql" -> "MsSql", "Mdb" -> "Access";
  //! anything else unchanged.
  static std::string NormalizeDBTypeName(const std::string& Name);
  //! The halves of a conversion key split at its first "To" (normalised).
  static std::string SourceTypeOfKey(const std::string& Key);
  static std::string DestTypeOfKey(const std::string& Key);

  const std::string& SourceDBType() const { return FSourceDBType; }
  const std::string& DestDBType() const { return FDestDBType; }
  TDBObjectFactory* SourceDBObjectFactory() const { return FSourceDBObjectFactory; }
  TDBObjectFactory* DestDBObjectFactory() const { return FDestDBObjectFactory; }
  TDBConvertObjectFactory* SourceDBConvertObjectFactory() const { return FSourceDBConvertObjectFactory.get(); }
  TDBConvertObjectFactory* DestDBConvertObjectFactory() const { return FDestDBConvertObjectFactory.get(); }
  //! Why a database factory could not be made (empty when all are there).
  const std::string& DBFactoryError() const { return FDBFactoryError; }

  //! "DB Type: " + type + "\r\n" + "Version: " + server version when that side's factory exists and
  //! its connection is connected; otherwise the empty text.
  void SourceDBInfo(std::string& Info) const;
  void DestDBInfo(std::string& Info) const;

protected:
  TDBConvertApp();
  //! Makes the factory of one side; tests replace it.
  virtual std::unique_ptr<TDBObjectFactory> NewDBObjectFactory(const std::string& DBType);

  std::string FSourceDBType;
  std::string FDestDBType;

private:
  static void DBInfo(const TDBObjectFactory* Factory, std::string& Info);
  void PublishFactories();

  TDBObjectFactory* FSourceDBObjectFactory = nullptr;  // owned through FOwnedSource / FOwnedDest
  TDBObjectFactory* FDestDBObjectFactory = nullptr;
  std::unique_ptr<TDBObjectFactory> FOwnedSource;
  std::unique_ptr<TDBObjectFactory> FOwnedDest;
  std::unique_ptr<TDBConvertObjectFactory> FSourceDBConvertObjectFactory;
  std::unique_ptr<TDBConvertObjectFactory> FDestDBConvertObjectFactory;
  std::string FDBFactoryError;
};
