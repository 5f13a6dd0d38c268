#pragma once
// The "own table" marks of the wizard's element tree as edits of the related tables: a repeated
// element below the record element, named by its path from the record ("line", "line/tax"), is
// marked (a child table for it) or unmarked (that table and every table below it go). The list
// stays in tree order after every edit (each table after its parent, a parent's tables together),
// and each table's parent is its nearest marked ancestor element, so a table marked below one
// marked later becomes that one's child.
#include <string>
#include <vector>

#include "engine/model/RelatedTablesOptions.h"

namespace RelatedTablesMarks {

//! The element of table Index (1-based; 0 is the record table, whose path is "") as a path from the
//! record element: its ancestors' elements and its own, joined by "/".
std::string PathFromRecord(const TRelatedTablesOptions& Options, int Index);
//! Every table's path from the record element, in list order (index 0 is table 1).
std::vector<std::string> PathsFromRecord(const TRelatedTablesOptions& Options);
//! The table (1-based) whose element is at Path from the record, or 0 when none is marked there.
int FindByPath(const TRelatedTablesOptions& Options, const std::string& Path);

//! Marks the element at Path (from the record, "/"-separated, not empty): a new child table, or
//! the one already there. Returns its index (1-based). A table whose parent changes keeps its field
//! map and parent-key columns (the model's problems then name a list that no longer fits).
int Mark(TRelatedTablesOptions& Options, const std::string& Path);
//! Removes the table at Path and every table below it; returns how many went.
int Unmark(TRelatedTablesOptions& Options, const std::string& Path);

}  // namespace RelatedTablesMarks
