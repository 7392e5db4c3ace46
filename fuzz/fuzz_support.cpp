/*
 * Gives a fuzz process its own working folder, so that targets can name their input files by bare
 * relative paths; a failed setup or a short write aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzing {
namespace {

std::string g_folder;

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

void EnterScratchFolder() {
  if (!g_folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "tabrix-fuzz-XXXXXX").string();
  // mkdtemp fills in the six X's in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) abort();
  g_folder = pattern;
  if (chdir(g_folder.c_str()) != 0) abort();
  atexit(RemoveFolder);
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);
}

}  // namespace fuzzing
