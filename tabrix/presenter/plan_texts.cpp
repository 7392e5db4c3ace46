/*
 * Words the plan window's header line and settles the name and format of an exported picture.
 * PlanExportFile completes the chosen name first, and PlanExportIsSvg then reads the format from
 * the finished name, so a typed suffix outweighs the picked filter.
 */
#include "tabrix/presenter/plan_texts.h"

#include <algorithm>

namespace tabrix {
namespace {

// The file name's last part after a dot, as file dialogs take a suffix
// (".bashrc" has the suffix "bashrc"); separators of both systems.
std::u16string SuffixOf(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind(u'.');
  // A dot before the last separator belongs to a folder: "/a.b/plan" has no suffix, while
  // "/a.b/plan.svg" has "svg".
  if (dot == std::u16string::npos || dot < start) return {};
  return path.substr(dot + 1);
}

std::u16string FileNameOf(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string PlanHeaderText(bool succeeded, const std::u16string& when, const std::u16string& tableFile,
                              const std::u16string& documentFile) {
  return std::u16string(succeeded ? u"地址规划图" : u"生成失败的地址规划图") + u"于 " + when + u" 生成，表格：" +
         (tableFile.empty() ? std::u16string(u"（未保存）") : FileNameOf(tableFile)) + u"，文件：" + documentFile;
}

std::u16string PlanExportFile(const std::u16string& chosen, bool pngFilter) {
  if (!SuffixOf(chosen).empty()) return chosen;
  return chosen + (pngFilter ? u".png" : u".svg");
}

bool PlanExportIsSvg(const std::u16string& file) {
  std::u16string suffix = SuffixOf(file);
  // Folds only A to Z, independent of the locale, so "SVG" and "Svg" both match.
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
  return suffix == u"svg";
}

}  // namespace tabrix
