/*
 * Writes the benchmarks' shared input: a records root holding Records record elements, each with
 * attributes and child elements whose values cycle with the index I.
 */
#include "support/RecordsXml.h"

#include <cstdio>
#include <cstdlib>

void GenerateRecordsXml(const std::string& FileName, int Records) {
  FILE* F = std::fopen(FileName.c_str(), "wb");
  if (!F) {
    std::perror(FileName.c_str());
    std::exit(1);
  }
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n", F);
  for (int I = 0; I < Records; ++I) {
    // Year, month and day cycle independently, and the day stays below 29 so every date exists;
    // for example, I=30 gives 2006-07-03.
    int Y = 2000 + I % 24, M = 1 + I % 12, D = 1 + I % 28;
    std::fprintf(F,
                 "<record id=\"%d\" type=\"%c\" created=\"%04d-%02d-%02dT%02d:%02d:%02d\">\n"
                 "  <name>Customer %d &amp; Co</name>\n"
                 "  <amount>%d.%02d</amount>\n"
                 "  <date>%02d/%02d/%04d</date>\n"
                 "  <qty>%d</qty>\n"
                 "  <address><street>%d Main Street</street><city>City %d</city><zip>%05d</zip></address>\n"
                 "</record>\n",
                 I, 'A' + I % 5, Y, M, D, I % 24, I % 60, (I * 7) % 60, I, I % 100000, I % 100, D, M, Y, I % 50,
                 I % 1000, I % 500, I % 100000);
  }
  std::fputs("</records>\n", F);
  std::fclose(F);
}
