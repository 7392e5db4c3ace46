// A fresh folder under the system's temporary folder that is also the
// current directory for the life of the object; removed afterwards.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace moravel::test {

class ScratchFolder {
 public:
  ScratchFolder() : m_previous(std::filesystem::current_path()) {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string. m_root keeps its own copy of the resulting path, as the pattern dies with the
    // constructor.
    std::string pattern = (std::filesystem::temp_directory_path() / "moravel-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
    std::filesystem::current_path(m_root);
  }
  ~ScratchFolder() {
    std::error_code error;
    // Leaves the folder before deleting it, so the process isn't left in a removed directory. The
    // error_code overloads keep this destructor from throwing.
    std::filesystem::current_path(m_previous, error);
    std::filesystem::remove_all(m_root, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path Make(const std::string& folder) const {
    std::filesystem::create_directories(m_root / folder);
    return m_root / folder;
  }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = m_root / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::string& name) const {
    // A file that can't be opened reads as an empty string, the same as an empty file.
    std::ifstream in(m_root / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::filesystem::path m_previous;
  std::filesystem::path m_root;
};

}  // namespace moravel::test
