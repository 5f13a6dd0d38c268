#pragma once
// Sample rows read from a source right after it is opened: up to ten rows, each with one text per
// source column in source column order. Date formats and field types are derived from them.
#include <string>
#include <vector>

using TSampleRow = std::vector<std::string>;
using TSampleRows = std::vector<TSampleRow>;
