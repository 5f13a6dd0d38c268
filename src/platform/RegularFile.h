#pragma once
// Reading small files whole (settings, session files) so that no name can stall or flood a run: a
// FIFO, a device or a socket under the name is refused instead of read, and a file larger than the
// caller's bound is refused instead of being taken into memory.
#include <cstddef>
#include <optional>
#include <string>

//! The whole content of FileName; nothing when the file does not exist (the name or a folder of its
//! path is missing). The name must lead to a regular file (a symbolic link to one is followed) of at
//! most MaxBytes bytes. Opening never waits (a FIFO without a writer would hold the open forever).
//! Raises EInOutError "Cannot read file \"<name>\": <reason>" for anything else: the system's
//! reason, "it is not a regular file (a FIFO, a device, a socket or a folder)", or "it is larger
//! than <MaxBytes> bytes".
std::optional<std::string> ReadRegularFile(const std::string& FileName, size_t MaxBytes);
