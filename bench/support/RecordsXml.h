#pragma once
// The benchmarks' XML input: Records records of attributes, child elements, a nested level, dates
// and numbers (about 257 bytes a record), shared so every benchmark measures the same file.
#include <string>

//! Writes the file; ends the process with a message when it cannot be written.
void GenerateRecordsXml(const std::string& FileName, int Records);
