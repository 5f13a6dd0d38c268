#pragma once
// Proposes a date format per column for the field-map page and the destination options: the
// base matcher is inactive; the table matcher proposes formats for the date columns of a
// destination table; the file matcher for every column of a file destination.
#include <string>

#include "text/Object.h"
#include "text/StringList.h"
#include "typing/DateFormatParser.h"
#include "typing/SampleRows.h"

class TTableStruct;

class TDateFormatMatcher : public TObject {
public:
  TDateFormatMatcher() = default;
  std::string ClassName() const override { return "TDateFormatMatcher"; }

  // Virtual operations, in slot order.
  virtual TDateFormatParser* Parser();
  virtual std::string MatchColumn(int Index, const TSampleRows& Rows);
  virtual bool IsActive();
  virtual bool IsDateColumn(const std::string& Name);

  //! The format to propose for a destination field mapped to source column Index; empty when the
  //! matcher is inactive, the field is no date column, or there is no parser.
  std::string SuggestFormat(const std::string& Name, int Index, const TSampleRows& Rows);
  //! The parser's own FormatChoices, or an empty list without a parser.
  const TStringList& FormatChoices();

private:
  TStringList FNoChoices;
};

//! Over a destination table structure (not owned).
class TTableDateFormatMatcher : public TDateFormatMatcher {
public:
  explicit TTableDateFormatMatcher(TTableStruct* TableStruct) : FTableStruct(TableStruct) {}
  std::string ClassName() const override { return "TTableDateFormatMatcher"; }

  TDateFormatParser* Parser() override;
  bool IsActive() override { return true; }
  bool IsDateColumn(const std::string& Name) override;

protected:
  TTableStruct* FTableStruct;
};

//! Over the structure of a file destination (not owned): every column may hold dates.
class TFileDateFormatMatcher : public TDateFormatMatcher {
public:
  explicit TFileDateFormatMatcher(TTableStruct* TableStruct) : FTableStruct(TableStruct) {}
  std::string ClassName() const override { return "TFileDateFormatMatcher"; }

  TDateFormatParser* Parser() override;
  std::string MatchColumn(int Index, const TSampleRows& Rows) override;
  bool IsActive() override { return true; }
  bool IsDateColumn(const std::string&) override { return true; }

protected:
  TTableStruct* FTableStruct;
};
