#pragma once
// What a child table's field map can take from its element: the element's own text (".") and the
// columns the reader finds when the element itself is read as the record (its attributes and child
// elements, named relative to it: "sku", "price/currency"), which is how the record shaper looks
// its values up. Read from the start of the file, as the source page browses it.
#include <cstdint>
#include <string>
#include <vector>

namespace XmlRelatedSources {

//! Bytes of the file's start read for the sources.
inline constexpr int64_t HEAD_BYTES = 2 << 20;
//! Elements read for the sources.
inline constexpr int HEAD_RECORDS = 50;

//! The sources of the element at ElementPath ("line", "line/tax") below the record element of
//! DataItem ("<invoices>|<invoice>"), to Sublevel levels: "." first, then the reader's columns. An
//! element with neither attributes nor child elements has "." only.
std::vector<std::string> ElementSources(const std::string& FileName, const std::string& DataItem,
                                        const std::string& ElementPath, int Sublevel);

//! DataItem of the element at ElementPath below the record element of DataItem.
std::string ElementDataItem(const std::string& DataItem, const std::string& ElementPath);

}  // namespace XmlRelatedSources
