#pragma once
// Resident memory of the benchmark's own process, as the kernel reports it.

//! The /proc/self/status figure Key ("VmHWM" for the peak, "VmRSS" for now) in MiB; 0 when it
//! cannot be read.
double ProcessMemoryMiB(const char* Key);
