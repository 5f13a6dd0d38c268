#pragma once
// The one summary line of an item's run, the same for the log of a headless run, its terminal and
// the wizard's convert page: rows inserted, updated, that matched no row, rejected (with the
// bad-record file), skipped, the elapsed time and the rows per second.
#include <string>

class TConvertStatus;

//! Starts every summary line, so that it can be found in a log.
inline constexpr const char* RUN_SUMMARY_PREFIX = "Run summary: ";

//! For example "Run summary: inserted 3, updated 0, matched no row 0, rejected 1 (bad file:
//! /data/in.bad), skipped 0, elapsed 00:00:01.250, 3 rows/s". An Update counts the rows it changed
//! as updated; an Upsert says "inserted or updated"; a writer that loads no table says "written".
std::string RunSummaryText(const TConvertStatus& Status);
