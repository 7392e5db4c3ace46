/*
 * Finds the user's data folder and login name from environment variables and the password
 * database. The folder prefers the environment, while the name prefers the database and falls back
 * to USER.
 */
#include "common/platform/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace common {

std::string UserDataFolder() {
  // The XDG rule: a relative $XDG_DATA_HOME is invalid and is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    std::string folder = xdg;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
    home = variable;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
    // Copied at once, since getpwuid's result may be overwritten by a later call.
    home = entry->pw_dir;
  }
  if (home.empty() || home[0] != '/') return {};
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // "/home/ann/" gives "/home/ann/.local/share"; a home of "/" is dropped so the result does not
  // start with two slashes.
  return (home == "/" ? "" : home) + "/.local/share";
}

std::string UserName() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name) {
    return entry->pw_name;
  }
  const char* variable = std::getenv("USER");
  return variable ? variable : "";
}

}  // namespace common
