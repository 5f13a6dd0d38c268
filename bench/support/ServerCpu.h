#pragma once
// CPU time of the stand-in server, for benchmarks that compare it with the client's.

//! CPU seconds the server of the backend process BackendPid (the bench's own connection:
//! "select pg_backend_pid()") has used so far: its postmaster, the processes it runs and those it
//! has reaped. On a machine shared with other work this is steadier than the elapsed time. 0 when
//! /proc cannot be read.
double ServerCpuSeconds(int BackendPid);
