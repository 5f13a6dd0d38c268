#pragma once
// Running a program as a child of the benchmark and measuring it: elapsed time, peak resident
// memory and CPU time; the machine's load around it; the median of repeated runs.
#include <string>
#include <vector>

//! A finished child: its exit code (-1 when it did not exit normally), elapsed seconds, peak
//! resident memory, CPU seconds (user and system, all its threads). ServerCpuSeconds is the
//! caller's to fill: the stand-in server's CPU time while the child ran.
struct TChild {
  int ExitCode = -1;
  double Seconds = 0;
  double PeakMB = 0;
  double CpuSeconds = 0;
  double ServerCpuSeconds = 0;
};

//! Runs Args[0] (a path, no search) with Args and waits for it; exit code 127 when it cannot start.
TChild RunChild(const std::vector<std::string>& Args);

//! The 1, 5 and 15 minute load averages as /proc/loadavg writes them.
std::string LoadAverage();

//! The median of V (0 for none).
double Median(std::vector<double> V);
