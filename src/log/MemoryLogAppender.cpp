/*
 * Keeps each appended line behind a time stamp and, when Capacity is set, every so often cuts the
 * joined text to its tail and splits it back into lines.
 */
#include "log/MemoryLogAppender.h"

#include "text/StringList.h"
#include "text/TextUtil.h"

void TMemoryLogAppender::Append(const std::string& Text) {
  FLines.push_back(TextUtil::LogTimeStamp() + "\t" + Text);
  if (Capacity == 0) return;
  // Post-increment: the trim check runs when the counter was TRIM_EVERY - 1, and then the count
  // restarts.
  if (AppendsSinceTrim++ < TRIM_EVERY - 1) return;
  AppendsSinceTrim = 0;
  std::string All = GetText();
  if (All.size() <= Capacity) return;
  size_t Keep = Capacity > 6 ? Capacity - 6 : 0;
  size_t Cut = All.size() - Keep;
  // Never cut inside a UTF-8 sequence.
  while (Cut < All.size() && (static_cast<unsigned char>(All[Cut]) & 0xC0) == 0x80) ++Cut;
  TStringList L;
  L.SetText("......" + All.substr(Cut));
  FLines = L.Items();
}

std::string TMemoryLogAppender::GetText() const {
  std::string Out;
  for (size_t I = 0; I < FLines.size(); ++I) {
    if (I) Out += "\r\n";
    Out += FLines[I];
  }
  return Out;
}

void TMemoryLogAppender::Clear() {
  FLines.clear();
  AppendsSinceTrim = 0;
}
