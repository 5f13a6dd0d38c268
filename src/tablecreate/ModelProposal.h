#pragma once
// The steps ProposeRelatedModel is made of, each on its own: the tables (which marked element is a
// table, below which parent), the sampling (the elements of a table and the columns they show) and
// the naming (the mapped columns' names and types; the keys, sequences and constraints).
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tablecreate/RelatedModel.h"

//! A marked element as a table of the model.
struct TMarkedTable {
  //! Its path below the record element, cleaned ("line/tax").
  std::string Path;
  //! Its path below its parent table's element (TModelTable::Element).
  std::string Element;
  //! The index of its parent table in the model (0: the record table).
  int Parent = 0;

  bool operator==(const TMarkedTable&) const = default;
};

//! The tables of the marked paths: each checked and cleaned ("a / b" is "a/b"), its parent that of
//! its nearest marked ancestor; in tree order (depth first from the record, siblings in the order
//! they were marked), so a table's index in the model is its place here plus one. Raises
//! EConvertError for a path that is empty, no path of element names, or marked twice.
std::vector<TMarkedTable> MarkedTables(const std::vector<std::string>& Marked);

//! The subtrees of Tables below Table, relative to its element (what its columns leave out).
std::set<std::string> MarkedBelow(const TMarkedTable& Table, const std::vector<TMarkedTable>& Tables);
//! The record table's columns: the reader's columns without those at or below a marked element.
TSampledColumns RecordTableColumns(const TSampledColumns& RecordColumns, const std::vector<TMarkedTable>& Tables);
//! Every element reached from one of From along Element ("a/b"), in document order.
std::vector<pugi::xml_node> SampleElements(const std::vector<pugi::xml_node>& From, const std::string& Element);
//! The columns of a table from its sampled elements, typed from the first of them (at most
//! MAX_SAMPLED_ROWS): "." (the element's own text) when any has some, then its attributes and its
//! children as the reader finds them down to Sublevel, leaving out the subtrees of Excluded (paths
//! relative to the element).
TSampledColumns SampleElementColumns(const std::vector<pugi::xml_node>& Elements, const std::set<std::string>& Excluded,
                                     int Sublevel);
//! Most elements of one table whose values type its columns.
constexpr size_t MAX_SAMPLED_ROWS = 1000;

//! The mapped columns of a table from its sampled columns: typed as New Table types them, named as
//! plain identifiers unique within the table (UsedColumns), date formats from the samples.
std::vector<TModelColumn> MappedColumns(const TSampledColumns& Sampled, const std::string& DBType, int MaxLength,
                                        std::set<std::string>& UsedColumns);
//! The record table (no keys yet): named after RecordName ("RECORD" when empty) unique against
//! UsedNames, with the mapped columns of Columns and, for a natural record key, its key columns
//! (not null). Raises EConvertError for a key source that is no column of it, or for no key source.
TModelTable RecordTable(const std::string& RecordName, const TSampledColumns& Columns,
                        const TRelatedModelSettings& Settings, std::set<std::string>& UsedNames);
//! The table of Marked (no keys yet): named after the element unique against UsedNames, with the
//! mapped columns of Columns; the element's own text (".") is named <ELEMENT>_TEXT.
TModelTable ChildTable(const TMarkedTable& Marked, const TSampledColumns& Columns,
                       const TRelatedModelSettings& Settings, std::set<std::string>& UsedNames);
//! Gives every table of Model (mapped columns in place, parents first) its parent-key columns, its
//! position column, its key (generated with its sequence, or natural, as Settings say) and its
//! constraint names; sequences and constraints are named unique against UsedNames.
void AddKeys(TRelatedModel& Model, const TRelatedModelSettings& Settings, std::set<std::string>& UsedNames);
