// Every workflow against a device that cannot be reached: a loopback address
// where nothing listens, so each connection is refused at once.
#include <gtest/gtest.h>

#include <functional>

#include "moravel/app/workflows/messages.h"
#include "moravel/link/utf8_text.h"
#include "moravel/app/workflows/workflows.h"
#include "tests/moravel/app/workflows/recording_dialog.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using Messages = std::vector<std::u16string>;

// Calls the workflows one after another with valid input and an address where nothing listens, and
// checks the messages, the outcome and whether it counts as not connected. Each table row pairs a
// button with its action and the messages expected, in order. The files are written once and
// shared by all rows, while the dialog and the workflows are made anew for each.
struct Case {
  // A plain pointer, so the loop compares it with a std::string to match the characters and not
  // the addresses.
  const char* button;
  std::function<WorkflowOutcome(Workflows&)> press;
  Messages expected;
};

TEST(WorkflowUnreachableTest, EveryWorkflowReportsItsConnectionFailure) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  // The files must exist, or the workflows that send them would stop at a missing-file message and
  // never try to connect.
  scratch.Write("program/test.xml", "<TABRIX/>");
  scratch.Write("program/Image.dd", "image");
  scratch.Write("update.rar", "package");
  scratch.Write("work/test.xml", "<TABRIX/>");
  const std::u16string png = FromUtf8(scratch.Write("logo.png", "png").string());
  const std::u16string connect(msg::kConnectFailed);
  // Most rows expect the common connection text. The ring duration, the version and the host
  // restart have wordings of their own, and the two host uploads fail twice.
  const std::vector<Case> cases = {
      {"1001", [](Workflows& w) { return w.OnSetDeviceNumber(); }, {connect}},
      {"1009", [](Workflows& w) { return w.OnResetExtension(); }, {connect}},
      {"1010", [](Workflows& w) { return w.OnRestartExtension(); }, {connect}},
      {"1028", [](Workflows& w) { return w.OnSetSpeakerMode(0); }, {connect}},
      {"1029", [](Workflows& w) { return w.OnSetSpeakerMode(1); }, {connect}},
      {"1031", [](Workflows& w) { return w.OnSetRingDuration(); }, {std::u16string(msg::kRingFailed)}},
      {"1017", [](Workflows& w) { return w.OnReadVersion(); },
       {std::u16string(msg::kVersionConnectFailed)}},
      {"1006", [](Workflows& w) { return w.OnUploadExtensionConfig(); }, {connect}},
      {"1014", [](Workflows& w) { return w.OnDownloadHostConfig(); }, {connect}},
      // The read-back follows a failed upload and fails too; no success message.
      {"1012", [](Workflows& w) { return w.OnUploadHostConfigUserDev(); }, {connect, connect}},
      {"1024", [](Workflows& w) { return w.OnUploadHostConfigFlashDev(); }, {connect, connect}},
      {"1008", [](Workflows& w) { return w.OnUpgradeImage(); }, {connect}},
      {"1013", [](Workflows& w) { return w.OnUpgradeHostPackage(); }, {connect}},
      {"1016", [](Workflows& w) { return w.OnUpgradeExtensionPackage(); }, {connect}},
      {"1020", [](Workflows& w) { return w.OnReplaceLogo110x48(); }, {connect}},
      {"1023", [](Workflows& w) { return w.OnReplaceLogo110x90(); }, {connect}},
      {"1021", [](Workflows& w) { return w.OnSetHandsetType(HandsetType::kWithHandset); }, {connect}},
      {"1022", [](Workflows& w) { return w.OnSetHandsetType(HandsetType::kWithoutHandset); }, {connect}},
      {"1011", [](Workflows& w) { return w.OnRestartHost(); }, {u"连接设备失败"}},
  };
  for (const Case& c : cases) {
    test::RecordingDialog dialog;
    dialog.ip = u"127.0.7.20";
    // Gives the logo workflows a picked picture, so they get as far as connecting.
    dialog.pickedPng = png;
    // Filled in beforehand so that a failed version read that cleared or replaced it would show in
    // the last check.
    dialog.version = u"V1.0";
    Workflows workflows(dialog);
    workflows.SetProgramFolder(FromUtf8((scratch.Root() / "program").string()) + u"/");
    // The host upload's read-back copy goes to the working folder, not to "/".
    if (c.button == std::string("1012") || c.button == std::string("1024") ||
        c.button == std::string("1014")) {
      // Once set, this folder replaces the program folder for local files, which is why work/ has
      // its own test.xml for the two uploads.
      workflows.SetWorkingFolder(FromUtf8((scratch.Root() / "work").string()));
    }
    workflows.SetPause([](std::chrono::milliseconds) {});
    const WorkflowOutcome outcome = c.press(workflows);
    // Compares order and number too, so a success message after the failed upload would be caught.
    EXPECT_EQ(dialog.messages, c.expected) << "button " << c.button;
    EXPECT_EQ(outcome.kind, OutcomeKind::kFailed) << "button " << c.button;
    // What a batch retries: every exchange failed to connect. The ring
    // duration's one failure message does not say so.
    EXPECT_EQ(outcome.NotConnected(), c.button != std::string("1031")) << "button " << c.button;
    EXPECT_EQ(dialog.version, u"V1.0") << "a failed read must keep the version box";
  }
}

}  // namespace
}  // namespace moravel
