#pragma once
// The destination form of the table structure: its columns, column types and field types come
// from the destination table, its field list, date formats and NULLIF texts from the field map.
#include <string>

#include "typing/TableStruct.h"

class TConnection;
class TDBDictionary;
class TDBObjectFactory;

class TDBTableStruct : public TTableStruct {
public:
  std::string ClassName() const override { return "TDBTableStruct"; }

  //! The destination side's factory (not owned); sets the database type and so the date parser.
  void SetObjectFactory(TDBObjectFactory* Factory);
  TDBObjectFactory* ObjectFactory() const { return FObjectFactory; }

  //! Reads the table's column types from the dictionary and its column names and field types from
  //! an empty result of "select * from <table> where 1=0". Needs a live connection; a missing
  //! table raises "Destination table <name> can not be read: " + the server's message.
  void FillStruct();
  //! The same over Connection and Dictionary (on that connection) in place of the factory's: a load
  //! that works over a connection of its own reads its tables there.
  void FillStruct(TConnection& Connection, TDBDictionary& Dictionary);

protected:
  std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& Key) override;

private:
  TDBObjectFactory* FObjectFactory = nullptr;
};
