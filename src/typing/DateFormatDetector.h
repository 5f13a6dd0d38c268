#pragma once
// Recognises how a date or time text is written. An ordered table of regular expressions, each
// paired with a format name in the program's notation (close to Oracle's date masks); the first
// expression that matches names the format. The same table feeds the date parser's format lists,
// so its rows, their order and their names are part of the program's vocabulary.
#include <string>
#include <string_view>

#include "text/Object.h"
#include "text/StringList.h"
#include "typing/Regex.h"

//! Answer of Detect when no row matches.
inline constexpr const char* CANNOT_DETECT = "Cannot Detect";

class TDateFormatDetector : public TObject {
public:
  //! Cheap: the compiled rows are shared by every detector of the process.
  TDateFormatDetector();

  std::string ClassName() const override { return "TDateFormatDetector"; }

  //! The format name of Value, or "Cannot Detect".
  std::string Detect(std::string_view Value) const;

  //! Ordered rows "expression=format name"; filled once, never changed.
  const TStringList& Formats() const;
  //! Number of rows and the parts of one row, without splitting list lines.
  int Count() const;
  const std::string& Expression(int Row) const;
  const std::string& FormatName(int Row) const;
  //! The compiled expression of a row.
  const TRegex& RowRegex(int Row) const;
  //! A cheap test that rules a row out for an upper-cased, trimmed value before its expression
  //! runs (length bounds, a leading digit); never false when the expression would match.
  bool RowMayMatch(int Row, std::string_view Value) const;
  //! Row of a format name (exact comparison), or -1.
  int IndexOfFormat(const std::string& FormatName) const;

private:
  struct TRows;
  static const TRows& SharedRowsOf();
  const TRows& FRows;
};
