// A private temporary folder that removes itself: the converter's profile and
// output live in one, so parallel conversions never share anything and
// nothing is left behind when the work ends.
#pragma once

#include <string>

namespace workbook {

// A fresh folder under the system's temporary directory (private), removed
// with everything in it when the object goes. Not thread-safe; one owner.
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Create(std::string& error);
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace workbook
