#pragma once
// Shapes one record element into the rows of a related-tables session: the record's own row (its
// values come from the reader's columns as in a one-table load) and, for every child table, one row
// per occurrence of the table's element below each row of its parent table, in document order.
// Memory is one record's rows; the record's element is read where it stands and not kept.
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/model/RelatedTablesOptions.h"

//! One row of a child table within a record.
struct TShapedRow {
  //! Index of the parent row among the parent table's rows of the same record (0 for a child of the
  //! record itself, whose table holds one row).
  int Parent = 0;
  //! Ordinal of the element among its parent's elements of this table, from 1.
  int Position = 0;
  //! One value per mapped field of the table, in the map's order; "" for a value the element lacks.
  std::vector<std::string> Values;
};

//! The rows of one record, per child table (index 0 is child table 1).
struct TShapedRecord {
  std::vector<std::vector<TShapedRow>> Tables;
  //! Rows over all child tables.
  size_t RowCount() const;
};

class TXmlRecordShaper {
public:
  //! Options is kept (not owned) and must outlive the shaper.
  explicit TXmlRecordShaper(const TRelatedTablesOptions& Options);

  //! Out's child rows for the record element Record. Raises Exception when the rows below one record
  //! would pass MAX_ROWS_PER_RECORD.
  void Shape(pugi::xml_node Record, TShapedRecord& Out);

  //! One text per child table whose element path matches no element in any of Records (the records
  //! sampled from a file), in table order, naming the table, the path and the child elements that
  //! occur where the path stops matching. A record that cannot be shaped counts as matching nothing.
  std::vector<std::string> UnmatchedTables(const std::vector<pugi::xml_node>& Records);

  //! The value of Source (see TRelatedField::Source) below Node, as the one-table reader gives the
  //! column Source of Node read as a record: names compared without regard to case, of repeated
  //! elements the one its walk visits last (source/XmlColumns.h), an element's text by the rule of
  //! source/XmlElementText.h, an attribute's value as it stands; "" for none.
  static std::string ValueOf(pugi::xml_node Node, const std::string& Source);

  //! Most child rows of one record: a record beyond it is refused rather than read into memory.
  static constexpr size_t MAX_ROWS_PER_RECORD = 1000000;

private:
  struct TTablePlan {
    int Parent = 0;
    std::vector<std::string> Steps;  // the element path's parts
  };
  void Collect(pugi::xml_node From, const std::vector<std::string>& Steps, size_t Step, std::vector<pugi::xml_node>& Out);

  const TRelatedTablesOptions& FOptions;
  std::vector<TTablePlan> FPlans;
  //! Per table (0: the record), the element of each row of the record being shaped.
  std::vector<std::vector<pugi::xml_node>> FNodes;
  std::vector<pugi::xml_node> FFound;
};
