/*
 * Creates a temporary folder, resolves UTF-8 names against it for the file helpers, and deletes it
 * with the object. Entering the folder changes the current directory of the whole process, so the
 * destructor goes back before it deletes anything. A non-empty previous_ is the mark that there is
 * a directory to go back to.
 */
#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/platform/file_open.h"
#include "common/platform/temporary_folder.h"

namespace test_support {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(Enter enter) {
  std::string reason;
  if (!common::CreateTemporaryFolder("intercom-test-", root_, reason))
    throw std::runtime_error("cannot create a scratch folder: " + reason);
  if (enter == Enter::kYes) {
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
}

ScratchFolder::~ScratchFolder() {
  // Errors land here instead of being thrown, since an exception leaving a destructor ends the
  // program.
  std::error_code error;
  if (!previous_.empty()) fs::current_path(previous_, error);
  // A test may have taken the owner's rights from a folder inside (to make
  // a write fail); they are given back so that everything goes.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    // Rights are restored before the increment descends, so a locked folder can be opened by then.
    // Links are left out because permissions follows them and would change a target outside the
    // root.
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(root_, error);
}

fs::path ScratchFolder::Path(const std::string& name) const { return root_ / common::PathFromUtf8(name); }

fs::path ScratchFolder::Make(const std::string& folder) const {
  fs::create_directories(Path(folder));
  return Path(folder);
}

fs::path ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const fs::path path = Path(name);
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ScratchFolder::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool ScratchFolder::Exists(const std::string& name) const {
  std::error_code error;
  // Looks at the link itself, so a dangling symbolic link still counts as existing.
  return fs::exists(fs::symlink_status(Path(name), error));
}

std::vector<std::string> ScratchFolder::List(const std::string& folder) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(Path(folder), error)) {
    names.push_back(common::Utf8FromPath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
