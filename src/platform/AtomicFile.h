#pragma once
// Replacing a file whole or not at all: the data goes into a new temporary file beside the target,
// which is then renamed over it. The temporary file is created exclusively under a name nobody can
// guess (O_EXCL, which never follows a symbolic link), so in a folder other users may write, a link
// or file planted there can neither be written through nor make the program overwrite its target.
#include <string>
#include <string_view>

//! Writes Data to FileName through a temporary file beside it with exactly the mode bits Mode (not
//! narrowed by the umask); Sync flushes the data to disk before the rename. Raises EInOutError
//! ("Cannot write file \"FileName\": " + the system's reason) when it cannot be written; the old
//! file then stays as it was and no temporary file is left.
void WriteFileAtomically(const std::string& FileName, std::string_view Data, unsigned Mode, bool Sync = true);
