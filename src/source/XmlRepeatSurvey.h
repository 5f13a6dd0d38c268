#pragma once
// Finds the child elements that repeat inside one record of an XML file (several <Line> under one
// <Invoice>). Without a record-on path the reader keeps the values of one occurrence of such
// an element; this survey lets the source page and the log say so. It streams the file once with
// character data off, so memory stays bounded by the nesting depth.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/XmlQuickCheck.h"

//! One element that repeated within records: its path relative to the record ("Line",
//! "Header/Note") and how many records held it more than once.
struct TRepeatedChild {
  std::string Path;
  int Records = 0;
};

struct TRepeatSurvey {
  //! Records seen.
  int Records = 0;
  //! False when the survey stopped after SURVEY_RECORD_LIMIT records (the file has more).
  bool Complete = true;
  //! In the order first found; an element below a repeated one is not listed on its own.
  std::vector<TRepeatedChild> Repeated;
  bool Empty() const { return Repeated.empty(); }
};

//! Records a survey reads at most: it runs before every load, so it reads the head of a large file
//! only (the repeats of a feed show in its first records).
inline constexpr int SURVEY_RECORD_LIMIT = 10000;

//! Surveys FileName along DataItem ("<root>|<container>|<record>", or "|record" for records of that
//! name at any depth), looking Sublevel levels below each record (at least one). Raises what the
//! stream parser raises for a file that cannot be read or is not well-formed.
TRepeatSurvey SurveyRepeatedChildren(const std::string& FileName, const std::string& DataItem, int Sublevel);

//! One line for the log and the source page, empty when nothing repeats: "Repeated element Line in
//! 2 of 3 Invoice records: only one occurrence per record is loaded; set Record On to Line to
//! load one row per occurrence." (several elements are listed one after another, comma-separated).
std::string RepeatedChildWarning(const TRepeatSurvey& Survey, const std::string& RecordName);

//! The same survey over the element events of a parse made for another purpose (the reader's check
//! of a whole file reports them to it), so that it costs no pass of its own: the elements' starts
//! and ends in document order; events past SURVEY_RECORD_LIMIT records are let go.
class TRepeatSurveyor {
public:
  TRepeatSurveyor(const std::string& DataItem, int Sublevel);
  TRepeatSurveyor(const TRepeatSurveyor&) = delete;
  TRepeatSurveyor& operator=(const TRepeatSurveyor&) = delete;
  ~TRepeatSurveyor();
  void StartElement(std::string_view Name);
  //! Answers whether later events still count (false once the survey has read its limit of records).
  bool EndElement();
  //! What SurveyRepeatedChildren answers for the text whose events were reported.
  TRepeatSurvey Result() const;

private:
  friend class TSurveyorEvents;
  struct TState;
  std::unique_ptr<TState> FState;
};

//! The quick check's element events handed to a repeated-children survey, until it has read its
//! limit of records (false: tell it no more).
class TSurveyorEvents : public TXmlQuickCheck::THandler {
public:
  explicit TSurveyorEvents(TRepeatSurveyor& Surveyor);
  //! As the surveyor's own, each in one call: the check tells them for every element.
  bool StartElement(std::string_view Name) override;
  bool EndElement() override;

private:
  TRepeatSurveyor::TState& FState;
};
