#pragma once
// Shared pieces of the fuzz targets. A target is one LLVMFuzzerTestOneInput; the same source builds
// into a libFuzzer program (TAVROLIN_FUZZ, clang) or into a replay program that feeds the files of
// its seed corpus and of its regression inputs to it once (the normal build, run by ctest).
//
// Contract of every target: the program's own Exception (and its subclasses) is how a parser refuses
// bad input and is caught; any other exception escapes and ends the run as a fault, and so does a
// broken invariant (FUZZ_CHECK).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace FuzzSupport {

//! A folder of this process for the files a target writes, removed when the process exits. Created on
//! first use under TMPDIR (default /tmp).
const std::string& ScratchDir();
//! ScratchDir() + "/" + Name.
std::string ScratchFile(const std::string& Name);
//! Writes Data to FileName, replacing it; aborts when it cannot (the target cannot go on).
void WriteFile(const std::string& FileName, std::string_view Data);
//! Points HOME and the XDG folders into ScratchDir() and sets TZ to UTC, so that a target that
//! stores settings never touches the user's own and answers the same on every machine.
void IsolateUserFolders();

//! Prints What and the input's position and aborts: a broken invariant is a fault.
[[noreturn]] void Fail(const char* What, const char* File, int Line);

//! The text before Data's first line feed; Data keeps the bytes after it (nothing when it has none).
std::string_view TakeLine(std::string_view& Data);

}  // namespace FuzzSupport

#define FUZZ_CHECK(Condition) \
  ((Condition) ? static_cast<void>(0) : ::FuzzSupport::Fail("check failed: " #Condition, __FILE__, __LINE__))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
