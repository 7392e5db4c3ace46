#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace test_support {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(Enter enter) {
  // create_directory says whether it made the folder, so a name another test
  // holds is skipped (mkdtemp's guarantee, on every platform).
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("intercom-test-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate)) root_ = candidate;
  }
  if (root_.empty()) throw std::runtime_error("cannot create a scratch folder");
  if (enter == Enter::kYes) {
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  if (!previous_.empty()) fs::current_path(previous_, error);
  fs::remove_all(root_, error);
}

fs::path ScratchFolder::Make(const std::string& folder) const {
  fs::create_directories(root_ / folder);
  return root_ / folder;
}

fs::path ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const fs::path path = root_ / name;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ScratchFolder::Read(const std::string& name) const {
  std::ifstream in(root_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool ScratchFolder::Exists(const std::string& name) const {
  std::error_code error;
  return fs::exists(fs::symlink_status(root_ / name, error));
}

std::vector<std::string> ScratchFolder::List(const std::string& folder) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root_ / folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
