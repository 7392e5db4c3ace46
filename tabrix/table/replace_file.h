// Replaces a file's contents so that a reader, a crash or a full disk never
// meets a half-written file: the bytes go into a temporary created
// exclusively beside the file, are flushed to disk, and the temporary is
// renamed over the file. The temporary is removed on every failure path.
// Any thread; the caller keeps two writers of one file apart.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tabrix {

// False with `error` ("<path>: <reason>") on failure; the file is then as it was.
bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes,
                         std::string& error);

}  // namespace tabrix
