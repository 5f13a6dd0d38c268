#pragma once
// The create-table dialog of the tests: it plays the user who takes what a create-table command
// proposes and presses OK, so the creator builds the table on the server as the real dialog does.
#include <string>

#include "tablecreate/CreateTableCommand.h"
#include "tablecreate/TableCreator.h"
#include "text/TextUtil.h"

class TScriptedCreateTableDlg : public TCreateTableDlgIntf {
public:
  //! What the command handed the dialog, and what the "user" does with it.
  struct TSeen {
    std::string Schema, TableName;
    TStringList Columns;
    bool SchemasFilled = false;
    std::string NameForEmpty;     // typed when no name is proposed
    std::string TypedName;        // typed over the proposed name when not empty
    bool FirstColumnIsKey = true;  // the first column becomes the primary key
  };

  explicit TScriptedCreateTableDlg(TSeen& Seen) : FSeen(Seen) {}
  void SetTableCreator(TTableCreator* Creator) override { FCreator = Creator; }
  void FillSchemas(TDBDictionary*) override { FSeen.SchemasFilled = true; }
  void SelectSchema(const std::string& Schema) override { FSeen.Schema = Schema; }
  void SetTableName(const std::string& Name) override { FSeen.TableName = Name; }
  void SetFieldTypes(const TStringList& NameTypes) override { FSeen.Columns = NameTypes; }
  void LoadTableInfo(const TTableInfo&) override {}
  bool ShowModal() override {
    if (FSeen.TableName.empty()) FSeen.TableName = FSeen.NameForEmpty;
    if (!FSeen.TypedName.empty()) FSeen.TableName = FSeen.TypedName;
    TTableInfo Info;
    Info.Schema = FSeen.Schema;
    Info.TableName = FSeen.TableName;
    if (FSeen.Columns.Empty()) FSeen.Columns.Add("ID=number");
    for (int I = 0; I < FSeen.Columns.Count(); ++I) {
      const std::string Name = FCreator->NormalizeFieldName(FSeen.Columns.Names(I));
      Info.Fields.Add(Name);
      Info.FieldTypes.Add(Name + "=" + FSeen.Columns.ValueFromIndex(I));
      if (I == 0 && FSeen.FirstColumnIsKey) Info.PrimaryKeys.Add(Name + "=-1");
    }
    FCreator->SetTableInfo(&Info);
    FCreated = FCreator->Execute();
    return FCreated;
  }
  std::string GetTableName() const override { return FSeen.TableName; }
  bool Created() const override { return FCreated; }

private:
  TSeen& FSeen;
  TTableCreator* FCreator = nullptr;
  bool FCreated = false;
};
