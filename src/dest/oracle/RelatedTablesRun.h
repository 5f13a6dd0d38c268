#pragma once
// The related-tables run of one convert item: the session's XML reader gives the records, the
// record shaper their child rows, the related-tables writer loads them. Installed into the session
// executor by RegisterOracleDestClasses.
#include "engine/run/RelatedTablesRunner.h"

//! Rejected records of a related-tables load are kept as XML: the source's bad-record name with
//! this ending in place of its own, a document whose root holds each rejected record element after
//! a comment naming the table its row failed on and why, so the file can be loaded again.
inline constexpr const char* RELATED_BAD_FILE_SUFFIX = "_bad.xml";
inline constexpr const char* RELATED_BAD_FILE_ROOT = "rejected";

//! The runner's two entries (see TRelatedTablesRunner).
void StartRelatedTablesLoad(TConvertItem& Item);
TRelatedTablesRunResult RunRelatedTables(TConvertItem& Item, TRelatedItemRun& Run);
