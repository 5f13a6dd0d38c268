#pragma once
// The related tables on the target page: one tab per child table beside the record table's tab
// (the page's own content), the record table's key box, the model's problems and "Propose
// Tables...". The controller is a sub-controller of the field map (its options are the session's
// related tables): it rebuilds the tabs when the source's own-table marks change, writes every edit
// of a tab into the options at once, and refuses "Next" while a table is missing, a map is
// incomplete or the model has problems. A session without child tables shows none of it.
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dest/oracle/FieldMapRules.h"
#include "engine/model/RelatedTablesOptions.h"
#include "gui/wizard/TypedController.h"
#include "gui/wizard/UIPackage.h"

class QLabel;
class QPushButton;
class QTabWidget;
class TConvertSession;
class TRelatedKeyBox;
class TRelatedTableTab;

//! tabTables, grpRecordKey, lblRelatedProblems and btnProposeTables; each optional (a page without
//! tabTables offers no related tables).
class TRelatedTablesUIPackage : public TPartUIPackage {
public:
  std::string ClassName() const override { return "TRelatedTablesUIPackage"; }
  void Bind(QWidget* Form) override;

  QWidget* Form = nullptr;
  QTabWidget* tabTables = nullptr;
  TRelatedKeyBox* grpRecordKey = nullptr;
  QLabel* lblRelatedProblems = nullptr;
  QPushButton* btnProposeTables = nullptr;
};

class TRelatedTablesController : public TTypedController<TRelatedTablesOptions, TRelatedTablesUIPackage> {
public:
  std::string ClassName() const override { return "TRelatedTablesController"; }
  void UIToOptions() override;
  void OptionsToUI() override;
  void InitUI() override;
  //! Every child table chosen and mapped, and no problem in the model.
  bool CheckOptions() override;
  //! The marks or the record element changed: the tabs again, the element's sources read afresh.
  void SourceChanged() override;

  //! The record table as the field map has loaded it: its tab's caption and its key's columns.
  void SetRecordTable(const std::string& Schema, const std::string& Table, const QStringList& Columns);
  //! "Propose Tables..." runs Action (the model proposal, once it is available); none hides it.
  void SetProposeAction(std::function<void()> Action);

  //! The tab of child table Index (1-based), or null.
  TRelatedTableTab* Tab(int Index) const;
  TRelatedTablesOptions* Related() const { return TypedOptions(); }
  //! The model's problems as shown under the tabs (empty when none).
  QString ProblemsText() const;

private:
  void Rebuild();
  TRelatedTableTab* NewTab(int Index);
  void TabSchemaChosen(TRelatedTableTab* Tab);
  void TabTableChosen(TRelatedTableTab* Tab);
  void TabEdited(TRelatedTableTab* Tab);
  void RecordKeyEdited();
  //! Tab's controls into table Tab->Index() of the options.
  void TabToOptions(TRelatedTableTab* Tab);
  //! Table's parent-key columns: those chosen, then the columns of Cols named as the parent's
  //! remaining key columns.
  std::vector<std::string> ChosenParentKey(const TRelatedTable& Table, const QStringList& Cols) const;
  //! The parent-key lists of the tables below Parent follow its key.
  void ShowParentKeys(int Parent);
  //! True when there is a tab per child table of the options; otherwise rebuilds the tabs (which
  //! shows them afresh) and answers false.
  bool TabsCurrent();
  void ShowCaptions();
  void ShowProblems();
  bool HasChildren(int Index) const;
  std::string TableName(int Index) const;

  //! The schema the destination's schema list starts at.
  std::string DefaultSchema();
  QStringList Schemas();
  QStringList Tables(const std::string& Schema);
  QStringList Columns(const std::string& Schema, const std::string& Table);
  //! The generated key Schema.Table was made with by Propose Tables (a primary key of one column
  //! fed by the sequence named after the table), or an empty key.
  TRelatedKey GeneratedKey(const std::string& Schema, const std::string& Table);
  //! A record table made by Propose Tables comes with the key it was made with: where the record
  //! table has children and no key, its generated key is taken; true when one was.
  bool TakeRecordTableKey();
  //! Key, or where it is empty the generated key of Schema.Table.
  TRelatedKey KeyOrGenerated(const TRelatedKey& Key, const std::string& Schema, const std::string& Table);
  std::vector<std::string> Sources(int Index);
  //! The map of T over Sources: its fields where it has them, else mapped by name (rows without a
  //! field unticked).
  TFieldMapRows RowsFor(const std::vector<std::string>& Sources, const TRelatedTable& T, const QStringList& Columns) const;

  std::vector<TRelatedTableTab*> FTabs;  // owned by the tab widget
  std::string FRecordSchema, FRecordTable;
  QStringList FRecordColumns;
  std::function<void()> FPropose;
  std::map<std::string, QStringList> FTableLists;
  std::map<std::string, QStringList> FColumnLists;
  std::map<std::string, TRelatedKey> FGeneratedKeys;
  std::map<std::string, std::vector<std::string>> FSourceLists;
  bool FSchemasRead = false;
  QStringList FSchemas;
};

//! The summary's lines for a session with related tables: per table its name, element, mapped
//! columns and key; "" for a one-table session.
std::string RelatedTablesSummary(TConvertSession& Session);
