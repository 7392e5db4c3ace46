// The messages of the host file service's operations (GetFile, PutFile,
// RestartHost): the link returns a code, and this is what each code shows,
// with what it says about the job. Nothing for a code that shows nothing (a
// cancelled exchange, PutFile's missing buffer).
#pragma once

#include <optional>
#include <string_view>

#include "moravel/app/workflows/outcome.h"
#include "moravel/link/file_transfer.h"

namespace moravel {

std::optional<ShownMessage> GetFileMessage(GetFileResult result);
// `localPath` is named in the message of a file that cannot be opened.
std::optional<ShownMessage> PutFileMessage(int result, std::u16string_view localPath);
std::optional<ShownMessage> RestartHostMessage(int result);

}  // namespace moravel
