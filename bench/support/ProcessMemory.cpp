/*
 * Reads Key's kB figure from /proc/self/status and returns it in MiB.
 */
#include "support/ProcessMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

double ProcessMemoryMiB(const char* Key) {
  FILE* F = std::fopen("/proc/self/status", "r");
  if (!F) return 0;
  const size_t Length = std::strlen(Key);
  char Line[256];
  double Kb = 0;
  while (std::fgets(Line, sizeof Line, F))
    if (std::strncmp(Line, Key, Length) == 0 && Line[Length] == ':') Kb = std::atof(Line + Length + 1);
  std::fclose(F);
  return Kb / 1024;
}
