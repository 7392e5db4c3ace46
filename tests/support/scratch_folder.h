// A fresh private folder under the system's temporary folder, with a name
// of its own (never a fixed one), removed with everything in it when the
// object goes; every test that needs files uses one. With Enter::kYes it is
// also the current directory for the object's life (the engine and the
// generate road work in the current directory).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class ScratchFolder {
 public:
  enum class Enter { kNo, kYes };
  explicit ScratchFolder(Enter enter = Enter::kNo);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // name: UTF-8, relative to the root ("a/b.xlsx").
  std::filesystem::path Path(const std::string& name) const;
  // Creates a sub-folder (and its parents) and gives its path.
  std::filesystem::path Make(const std::string& folder) const;
  // Writes bytes to a file (creating its folders) and gives its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Names of the folder's entries (or a sub-folder's), sorted.
  std::vector<std::string> List(const std::string& folder = "") const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path root_;
};

}  // namespace test_support
