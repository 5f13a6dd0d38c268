#pragma once
// Finding the generated key of a table that Propose Tables made, so that choosing such a table again
// gives its key as it was proposed: a primary key of one column, fed by the sequence the proposal
// named after the table ("<table>_SEQ", the table's name cut to leave room for the suffix).
#include <optional>
#include <string>

#include "engine/model/RelatedTablesOptions.h"

class TDBDictionary;

//! The sequence name the proposal gives Table's key within MaxLength characters.
std::string ProposedSequenceName(const std::string& Table, int MaxLength);

//! Schema.Table's generated key (its one primary-key column, the sequence as the session names it)
//! when the table has a primary key of one column and the proposal's sequence for it can be read in
//! Schema; none otherwise. Reads the dictionary and the server: call it off the window's thread.
std::optional<TRelatedKey> FindGeneratedKey(TDBDictionary& Dictionary, const std::string& Schema, const std::string& Table);
