#pragma once
// Control of the tests' client library (built as libclntsh.so from OciStub.cpp). The library runs
// in one of two modes:
// - stand-in backed (the default): statements run on the stand-in server through the project's
//   stand-in transport, with the client's rules on top (every session is in a transaction, ending
//   a session commits, an array execution without batch-error mode keeps the rows before the
//   failing one, with it every row is tried and the failures are reported in descending order);
// - scripted: no server; every call succeeds unless a reaction was queued for it.
// In both, OCIBreak (which may come from another thread during a call) makes the call in progress
// on that server fail with ORA-01013 and leaves the calls after it alone, as a blocking-mode
// client does; OCIReset (a non-blocking-mode call), OCIReset beside another thread's call and
// OCIBreak on a freed or unknown handle are misuse; an execution is refused
// when a bind that may hold more than 4000 bytes follows a LOB or LONG bind (ORA-24816) or a string
// literal is longer than 4000 bytes (ORA-01704); a session started with OCI_STMT_CACHE keeps
// released statements with their binds and defines for the next prepare of the same text, and a
// fetch with a define beyond the query's columns fails (ORA-01007). On the stand-in, the session's
// decimal character and date format (from NLS_LANG, NLS_NUMERIC_CHARACTERS and NLS_DATE_FORMAT in
// the environment, then ALTER SESSION SET) decide how numbers and dates are read from and into text.
// Every call is journalled with its arguments, one line each ("OCIStmtExecute iters=3 ...").
// The length of a bind is judged as the server judges it, after converting the client's AL32UTF8:
// a national bind's value_sz counts twice (AL16UTF16).
// A test reaches these functions in the loaded library with dlopen(RTLD_NOLOAD) and dlsym.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

extern "C" {
//! Empties the journal and the queued reactions; Scripted != 0 selects the scripted mode.
using OciStubResetFn = void (*)(int Scripted);
//! The journal, one call per line.
using OciStubJournalFn = const char* (*)();
//! Handles and descriptors allocated and not freed (bind, define and statement-owned ones excluded).
using OciStubLiveFn = int (*)();
//! Uses of the interface that the client forbids (a cached statement freed as a handle, a handle
//! of the wrong type, a descriptor freed twice, OCIReset outside non-blocking mode, OCIBreak on a
//! freed handle), one per line; "" when there were none.
using OciStubMisuseFn = const char* (*)();
//! The next call of Function returns Status with the error Code and Text (Code 0: no error).
//! "OCIStmtExecute <text>" applies only to a statement whose SQL starts with <text>.
//! For OCIStmtExecute, BatchErrors "offset:code:text|offset:code:text" gives the rows of a
//! batch-error execution in the order given; RowCount the rows processed (-1: the number of iterations).
using OciStubQueueFn = void (*)(const char* Function, int Status, int Code, const char* Text, const char* BatchErrors,
                                long long RowCount);
//! The next query's result (scripted mode): Columns "NAME:type:size:precision:scale,..." (Oracle's
//! type codes), Rows one line each with values separated by "|" ("\N" for null).
using OciStubResultFn = void (*)(const char* Columns, const char* Rows);
//! The session is lost at the next call of Function; in stand-in mode an array execution applies
//! AfterRows rows first (and they are lost with the session).
using OciStubDropFn = void (*)(const char* Function, int AfterRows);
//! The session is lost at the next call of Function, which fails with Code and Text (an error
//! that the transport may not know as one that ends a session: the server handle's status tells).
using OciStubLoseFn = void (*)(const char* Function, int Code, const char* Text);
//! The kernel id of the thread that called OCIBreak last (0: none since the last reset).
using OciStubBreakThreadFn = int (*)();
}

//! The control functions of the loaded library.
struct TOciStubControl {
  OciStubResetFn Reset = nullptr;
  OciStubJournalFn Journal = nullptr;
  OciStubLiveFn LiveHandles = nullptr;
  OciStubMisuseFn Misuse = nullptr;
  OciStubQueueFn Queue = nullptr;
  OciStubResultFn Result = nullptr;
  OciStubDropFn Drop = nullptr;
  OciStubLoseFn Lose = nullptr;
  OciStubBreakThreadFn BreakThread = nullptr;

  //! Loads the library through the dynamic loader (LD_LIBRARY_PATH names its folder).
  static TOciStubControl Load() {
    void* Library = dlopen("libclntsh.so", RTLD_NOW | RTLD_LOCAL);
    if (!Library) throw std::runtime_error(std::string("the test client library is not on LD_LIBRARY_PATH: ") + dlerror());
    TOciStubControl C;
    C.Reset = reinterpret_cast<OciStubResetFn>(dlsym(Library, "OciStub_Reset"));
    C.Journal = reinterpret_cast<OciStubJournalFn>(dlsym(Library, "OciStub_Journal"));
    C.LiveHandles = reinterpret_cast<OciStubLiveFn>(dlsym(Library, "OciStub_LiveHandles"));
    C.Misuse = reinterpret_cast<OciStubMisuseFn>(dlsym(Library, "OciStub_Misuse"));
    C.Queue = reinterpret_cast<OciStubQueueFn>(dlsym(Library, "OciStub_Queue"));
    C.Result = reinterpret_cast<OciStubResultFn>(dlsym(Library, "OciStub_Result"));
    C.Drop = reinterpret_cast<OciStubDropFn>(dlsym(Library, "OciStub_Drop"));
    C.Lose = reinterpret_cast<OciStubLoseFn>(dlsym(Library, "OciStub_Lose"));
    C.BreakThread = reinterpret_cast<OciStubBreakThreadFn>(dlsym(Library, "OciStub_BreakThread"));
    if (!C.Reset || !C.Journal || !C.LiveHandles || !C.Misuse || !C.Queue || !C.Result || !C.Drop || !C.Lose ||
        !C.BreakThread)
      throw std::runtime_error("the loaded libclntsh.so is not the tests' client library");
    return C;
  }
};
