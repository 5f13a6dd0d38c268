#pragma once
// The commands that open the create-table dialog: TDestTableCreator from the wizard's destination
// page (columns proposed from the sampled source) and TNewTableCreator from the object tree (an empty
// table). The dialog itself belongs to the GUI; the core reaches it through TCreateTableDlgIntf and
// a factory the GUI installs with SetCreateTableDlgFactory.
#include <functional>
#include <memory>
#include <string>

#include "tablecreate/TableCreateHelper.h"
#include "text/Object.h"
#include "text/StringList.h"

class TDBDictionary;
class TDBObjectFactory;
class TSqlExecutor;
class TTableCreator;
class TTableInfo;

//! What the commands ask of the create-table dialog.
class TCreateTableDlgIntf {
public:
  virtual ~TCreateTableDlgIntf() = default;
  //! Fills the type lists, the optional columns and the name rules from the creator (not owned).
  virtual void SetTableCreator(TTableCreator* Creator) = 0;
  //! Fills the schema list from the dictionary (not owned) and selects its current schema.
  virtual void FillSchemas(TDBDictionary* Dictionary) = 0;
  virtual void SelectSchema(const std::string& Schema) = 0;
  virtual void SetTableName(const std::string& Name) = 0;
  //! One row per name=type pair (names normalised and made unique by the creator's rules).
  virtual void SetFieldTypes(const TStringList& NameTypes) = 0;
  //! Shows an existing table's description (read-only use).
  virtual void LoadTableInfo(const TTableInfo& Info) = 0;
  //! Runs the dialog modally; true when a table was created.
  virtual bool ShowModal() = 0;
  virtual std::string GetTableName() const = 0;
  virtual bool Created() const = 0;
};

using TCreateTableDlgFactory = std::function<std::unique_ptr<TCreateTableDlgIntf>()>;
//! Installed by the GUI at start-up; without it the commands raise (headless runs have no dialog).
void SetCreateTableDlgFactory(TCreateTableDlgFactory Factory);

//! The source side of a proposal: its name and its columns as name=field-type name.
class TCreateTableSource {
public:
  virtual ~TCreateTableSource() = default;
  virtual std::string GetSourceName() = 0;
  //! Prepares the source's structure and returns its columns ("Price=ftFloat").
  virtual TStringList GetSourceColumns() = 0;
  //! The columns a new table is for, with the values sampled from them; by default every column of
  //! GetSourceColumns with no values.
  virtual TSampledColumns GetSampledColumns();
};

//! Owns the dialog for one run: fills it and shows it.
class TCreateTableCommand : public TObject {
public:
  //! Dictionary and creator are not owned.
  TCreateTableCommand(TDBDictionary* Dictionary, TTableCreator* Creator);
  ~TCreateTableCommand() override;
  std::string ClassName() const override { return "TCreateTableCommand"; }

  //! Fills the dialog with the schema, the proposed table name (normalised) and the proposed
  //! columns, shows it modally and returns whether a table was created.
  bool Execute(const TTableCreateHelper& Helper);
  std::string CreatedTableName() const { return FCreatedTableName; }

  //! The helper's name=type list, or one column per plain name with the creator's default type
  //! (an empty name becomes "Field_" + its index, a repeated name gets "_2", "_3", ...).
  static TStringList ProposedColumns(const TTableCreateHelper& Helper, const std::string& DefaultType);

private:
  TDBDictionary* FDictionary;
  TTableCreator* FCreator;
  std::unique_ptr<TCreateTableDlgIntf> FDialog;
  std::string FCreatedTableName;
};

//! Parts both entry points take from the object factory of the database side.
class TTableCreatorCommandBase : public TObject {
public:
  explicit TTableCreatorCommandBase(TDBObjectFactory* Factory);
  //! From parts (not owned) instead of a factory; the creator is made for DBType.
  TTableCreatorCommandBase(TDBDictionary* Dictionary, const std::string& DBType, TSqlExecutor* Executor);
  ~TTableCreatorCommandBase() override;

  TTableCreator* TableCreator() const { return FCreator.get(); }
  TDBDictionary* Dictionary() const { return FDictionary; }
  const std::string& DBType() const { return FDBType; }
  //! The name entered in the dialog of the last run (empty when nothing was created).
  std::string GetCreatedTableName() const { return FCreatedTableName; }

protected:
  bool RunCommand(const TTableCreateHelper& Helper);

private:
  TDBDictionary* FDictionary;
  std::string FDBType;
  TSqlExecutor* FExecutor;
  std::unique_ptr<TTableCreator> FCreator;
  std::string FCreatedTableName;
};

//! "New Table" of the wizard's destination page.
class TDestTableCreator : public TTableCreatorCommandBase {
public:
  using TTableCreatorCommandBase::TTableCreatorCommandBase;
  std::string ClassName() const override { return "TDestTableCreator"; }
  //! The source whose name and columns are proposed (not owned).
  void SetSource(TCreateTableSource* Source) { FSource = Source; }
  //! Proposes Schema, the source's name as table name and its sampled columns with types fitted to
  //! their values; true when a table was created.
  bool Execute(const std::string& Schema);

private:
  TCreateTableSource* FSource = nullptr;
};

//! "Create Table" of the object tree: an empty table in Schema.
class TNewTableCreator : public TTableCreatorCommandBase {
public:
  using TTableCreatorCommandBase::TTableCreatorCommandBase;
  std::string ClassName() const override { return "TNewTableCreator"; }
  bool Execute(const std::string& Schema);
};
