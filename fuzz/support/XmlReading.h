#pragma once
// Reading an XML file the way the record loop does, shared by the XML reader's fuzz targets. An input
// of those targets starts with three lines: the data item path, the depth (a number; anything else
// gives 1) and the record-on path; the rest is the file.
#include <string>
#include <string_view>
#include <vector>

#include "source/XmlReader.h"

namespace FuzzSupport {

//! The reader settings of an input, and the file's bytes after them.
struct TXmlInput {
  std::string DataItem;
  int Depth = 1;
  std::string RecordOn;
  std::string_view File;
};

//! Splits an input into its settings and its file.
TXmlInput TakeXmlInput(std::string_view Data);

//! Points R at File with the input's settings; raises Exception when the reader refuses the file.
void SetUpXmlReader(TXmlReader& R, const std::string& File, const TXmlInput& In);

//! Reads every row as the record loop does; every row counted by RowCount is visited exactly once
//! (Checked: a reader whose check has not answered yet may read anything from a file it will refuse).
//! Values is given every row's values, one row after another.
void ReadEveryRow(TXmlReader& R, std::vector<std::string>& Values, bool Checked = true);

}  // namespace FuzzSupport
