#pragma once
// File filters of the program's own form, "Text|pattern;pattern|Text|pattern" (the form the option
// objects and dialogs keep), turned into the name filters Qt's file dialogs read.
#include <QString>

//! The filter list Qt's file dialogs take, one "Text (pattern pattern)" per pair joined by ";;".
//! Qt reads the patterns of a filter from its last parentheses, separated by blanks, so the
//! description's own parenthesised list is replaced by the pair's patterns; "*.*" becomes "*" (a
//! file name without a dot matches too, as it does for the user's "all files").
QString QtNameFilters(const QString& Filter);
