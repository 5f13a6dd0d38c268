/*
 * Forwards each line to AppendLogLine, which stamps it and may throw EInOutError.
 */
#include "log/FileLogAppender.h"

#include "log/Log.h"

void TFileLogAppender::Append(const std::string& Text) {
  if (!FileName.empty()) AppendLogLine(FileName, Text);
}
