/*
 * Checks where file dialogs open. FolderRememberingPicker puts PickerFolder's start folder into
 * the request, hands it to the inner picker and, after a choice, remembers the chosen file's
 * folder, calling back only when it changed. A remembered folder that no longer exists gives way
 * to the working folder.
 */
#include "tabrix/presenter/picker_folder.h"

#include <gtest/gtest.h>

#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/presenter/recorders.h"

namespace tabrix {
namespace {

using test_support::ScratchFolder;

TEST(PickerFolderTest, OpensInTheLastFolderUsedElseTheWorkingFolder) {
  ScratchFolder scratch(ScratchFolder::Enter::kYes);
  const std::string working = scratch.Root().string();
  const std::string site = scratch.Make("站点 A").string();
  ScriptedPicker inner;
  PickerFolder folder;
  std::vector<std::string> stored;
  FolderRememberingPicker picker(inner, folder, [&](const std::string& f) { stored.push_back(f); });

  FileDialogRequest request;
  request.initialName = u"设备表.xlsx";
  std::u16string path;
  // The scripted answer is still empty, which the inner picker treats as a cancel.
  EXPECT_FALSE(picker.PickOpenFile(request, path));  // cancelled: nothing remembered
  ASSERT_EQ(inner.requests.size(), 1u);
  EXPECT_EQ(inner.requests[0].initialFolder, FromUtf8(working));
  EXPECT_EQ(inner.requests[0].initialName, u"设备表.xlsx");
  EXPECT_TRUE(stored.empty());

  inner.answer = FromUtf8(site + "/设备表.xlsx");
  EXPECT_TRUE(picker.PickSaveFile(request, path));
  EXPECT_EQ(stored, std::vector<std::string>{site});
  EXPECT_TRUE(picker.PickOpenFile(request, path));
  EXPECT_EQ(inner.requests.back().initialFolder, FromUtf8(site));
  EXPECT_EQ(stored.size(), 1u);  // the same folder again is no change

  // The folder went away (a removed stick): back to the working folder.
  std::filesystem::remove_all(site);
  // The result does not matter here; the call is made for the start folder it records.
  picker.PickOpenFile(request, path);
  EXPECT_EQ(inner.requests.back().initialFolder, FromUtf8(working));
}

TEST(PickerFolderTest, StoredFolderIsUsedAndARelativeChoiceIsMadeAbsolute) {
  ScratchFolder scratch(ScratchFolder::Enter::kYes);
  const std::string kept = scratch.Make("kept").string();
  PickerFolder folder(kept);
  EXPECT_EQ(folder.StartFolder("/elsewhere"), kept);
  // "sub" is never created: Used makes the path absolute against the working folder without asking
  // whether it exists. That check belongs to StartFolder.
  folder.Used("sub/t.csv");
  EXPECT_EQ(folder.Last(), (scratch.Root() / "sub").string());
  EXPECT_EQ(PickerFolder("/no/such/folder").StartFolder("/work"), "/work");
}

}  // namespace
}  // namespace tabrix
