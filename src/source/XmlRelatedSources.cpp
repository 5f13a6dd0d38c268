/*
 * Turns an element path below a record into a reader data item by appending each non-empty step as
 * "|<step>". It then opens an XML reader on that item over a bounded head of the file and collects
 * the reader's column names. Those columns follow ".", unless the reader finds only one column
 * carrying the element's own name.
 */
#include "source/XmlRelatedSources.h"

#include <algorithm>

#include "source/XmlReader.h"
#include "text/TextUtil.h"

namespace XmlRelatedSources {

// Example: "<invoices>|<invoice>" with "line/tax" gives "<invoices>|<invoice>|<line>|<tax>". Empty
// steps are skipped, so stray or doubled slashes add nothing.
std::string ElementDataItem(const std::string& DataItem, const std::string& ElementPath) {
  std::string Item = DataItem;
  for (const std::string& Step : TextUtil::Split(ElementPath, "/"))
    if (!Step.empty()) Item += "|<" + Step + ">";
  return Item;
}

std::vector<std::string> ElementSources(const std::string& FileName, const std::string& DataItem,
                                        const std::string& ElementPath, int Sublevel) {
  std::vector<std::string> Sources{"."};
  TXmlReader Reader;
  Reader.SetHeadLimit(HEAD_BYTES, HEAD_RECORDS);
  Reader.SetFileName(FileName);
  Reader.SetDataItem(ElementDataItem(DataItem, ElementPath));
  Reader.SetSublevel(std::max(1, Sublevel));
  Reader.Open();
  const std::vector<std::string> Steps = TextUtil::Split(ElementPath, "/");
  // Own is the last step of the path. It is compared below with a lone column name to recognise an
  // element that has nothing but its text.
  const std::string Own = Steps.empty() ? std::string() : Steps.back();
  std::vector<std::string> Columns;
  for (int I = 0; I < Reader.ColumnCount(); ++I) Columns.push_back(Reader.ColumnName(I));
  // The names are copied out first because they are read from the open reader.
  Reader.Close();
  // A leaf element without attributes is read as one column named after itself: its own text.
  if (Columns.size() == 1 && Columns.front() == Own) return Sources;
  Sources.insert(Sources.end(), Columns.begin(), Columns.end());
  return Sources;
}

}  // namespace XmlRelatedSources
