#pragma once
// Parameter references in statement text the statement builder wrote: a reference (":P_X") or a
// whole parameter expression replaced by a literal or another expression, outside the statement's
// quoted literals and names.
#include <string>

namespace ParamText {

//! Sql with Replacement in place of every whole-token Reference (":P_X": neither a longer name
//! that starts so, nor text inside '...' or "...").
std::string ReplaceReference(const std::string& Sql, const std::string& Reference, const std::string& Replacement);
//! Sql with Replacement in place of Expression, a parameter's whole expression (a conversion call
//! around the reference, or the bare reference, replaced as ReplaceReference does).
std::string ReplaceExpression(const std::string& Sql, const std::string& Expression, const std::string& Replacement);

}  // namespace ParamText
