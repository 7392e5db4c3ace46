// The user this program runs as: the name a record of who did what keeps,
// and the per-user folder where a program keeps what it records when the
// folder it works in takes no file ($XDG_DATA_HOME, else ~/.local/share, on
// POSIX; %LOCALAPPDATA% on Windows). The program's own sub-folder is the
// caller's.
#pragma once

#include <string>

namespace common {

// UTF-8, without a trailing separator; empty when the system names none
// (no variable set, no home folder).
std::string UserDataFolder();

// The system user's login name, UTF-8; empty when none can be told.
std::string UserName();

}  // namespace common
