// Workflows refusing their inputs before any device is involved, and the
// local files they read and write. No device listens on any address used here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "moravel/app/workflows/messages.h"
#include "moravel/link/utf8_text.h"
#include "moravel/app/workflows/workflows.h"
#include "tests/moravel/app/workflows/recording_dialog.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using Messages = std::vector<std::u16string>;
namespace fs = std::filesystem;

// Feeds workflows input they must turn down, or a cancelled picker, and compares the exact
// messages that land in a recording dialog. The fixture's workflows report to the fixture's
// dialog, so a test fills a box on the dialog, calls a workflow and reads dialog.messages, which
// grows until a test clears it. Local files live in a scratch folder that is also the current
// directory, so relative names such as DevType.ini resolve there. A button table puts the same bad
// addresses through each workflow it lists.
class WorkflowInputsTest : public ::testing::Test {
 protected:
  WorkflowInputsTest() : workflows(dialog) {
    // Make creates the folder as well as naming it, so a test can add program/Image.dd later. The
    // path is handed over with a trailing slash.
    workflows.SetProgramFolder(FromUtf8(scratch.Make("program").string()) + u"/");
    // An empty pause keeps the tests from spending real time in the workflows' waits.
    workflows.SetPause([](std::chrono::milliseconds) {});
  }

  // Also the current directory while the test runs.
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  test::RecordingDialog dialog;
  // Holds on to the dialog passed in the constructor, so it must stay declared after it: members
  // are built in this order and destroyed in reverse.
  Workflows workflows;
};

struct Button {
  const char* name;
  std::function<WorkflowOutcome(Workflows&)> press;
  // True when an empty IP box gives kIpEmpty. False when the empty text goes through the format
  // rule and gives IpMalformed(u"") instead, as for 1012 or 1020.
  bool emptyTest;
};

// The table is static, so the returned reference stays valid after the call. Each action takes the
// workflows as an argument, which lets the caller press a button on a new instance every time.
const std::vector<Button>& Buttons() {
  static const std::vector<Button> buttons = {
      {"1001", [](Workflows& w) { return w.OnSetDeviceNumber(); }, true},
      {"1009", [](Workflows& w) { return w.OnResetExtension(); }, true},
      {"1010", [](Workflows& w) { return w.OnRestartExtension(); }, true},
      {"1028", [](Workflows& w) { return w.OnSetSpeakerMode(0); }, true},
      {"1029", [](Workflows& w) { return w.OnSetSpeakerMode(1); }, true},
      {"1031", [](Workflows& w) { return w.OnSetRingDuration(); }, true},
      {"1017", [](Workflows& w) { return w.OnReadVersion(); }, true},
      {"1006", [](Workflows& w) { return w.OnUploadExtensionConfig(); }, true},
      {"1014", [](Workflows& w) { return w.OnDownloadHostConfig(); }, true},
      {"1012", [](Workflows& w) { return w.OnUploadHostConfigUserDev(); }, false},
      {"1024", [](Workflows& w) { return w.OnUploadHostConfigFlashDev(); }, false},
      {"1008", [](Workflows& w) { return w.OnUpgradeImage(); }, true},
      {"1013", [](Workflows& w) { return w.OnUpgradeHostPackage(); }, true},
      {"1016", [](Workflows& w) { return w.OnUpgradeExtensionPackage(); }, true},
      {"1020", [](Workflows& w) { return w.OnReplaceLogo110x48(); }, false},
      {"1023", [](Workflows& w) { return w.OnReplaceLogo110x90(); }, false},
      {"1021", [](Workflows& w) { return w.OnSetHandsetType(HandsetType::kWithHandset); }, false},
      {"1022", [](Workflows& w) { return w.OnSetHandsetType(HandsetType::kWithoutHandset); }, false},
      {"1011", [](Workflows& w) { return w.OnRestartHost(); }, true},
  };
  return buttons;
}

TEST_F(WorkflowInputsTest, EmptyAndMalformedIpBoxPerWorkflow) {
  // Every local file present, so only the IP box can stop a workflow.
  scratch.Write("program/test.xml", "<TABRIX/>");
  scratch.Write("program/Image.dd", "image");
  scratch.Write("update.rar", "package");
  // The picker has a real file to offer, so a logo workflow cannot fail here for want of a
  // picture.
  dialog.pickedPng = FromUtf8(scratch.Write("logo.png", "png").string());
  for (const Button& button : Buttons()) {
    // A leading zero or a short form names another device to the classic
    // reading (127.61.11.41, 127.0.0.1): refused before anything is sent.
    for (const auto& [ip, expected] :
         {std::pair{std::u16string(u""), button.emptyTest ? std::u16string(msg::kIpEmpty)
                                                          : msg::IpMalformed(u"")},
          std::pair{std::u16string(u"192.168.8"), msg::IpMalformed(u"192.168.8")},
          std::pair{std::u16string(u"127.61.11.051"), msg::IpMalformed(u"127.61.11.051")},
          std::pair{std::u16string(u"127.1"), msg::IpMalformed(u"127.1")},
          std::pair{std::u16string(u"999.999.999.999"), msg::IpMalformed(u"999.999.999.999")}}) {
      // A new dialog and new workflows for each pair of button and address, so messages and
      // pngPicks start afresh and one run cannot hide or add to the result of another.
      test::RecordingDialog fresh;
      fresh.ip = ip;
      fresh.pickedPng = dialog.pickedPng;
      Workflows w(fresh);
      w.SetProgramFolder(workflows.ProgramFolder());
      const WorkflowOutcome outcome = button.press(w);
      // The whole list is compared, so a missing message or a second one fails as well as a wrong
      // one.
      EXPECT_EQ(fresh.messages, Messages{expected})
          << "button " << button.name << " ip '" << ToUtf8(ip) << "'";
      EXPECT_EQ(outcome.kind, OutcomeKind::kFailed) << button.name;
      EXPECT_EQ(outcome.messages, (std::vector<ShownMessage>{{expected, MessageKind::kFailure}}))
          << button.name;
      // A batch retries what could not connect. A malformed address would fail the same way again,
      // so it must not count as such.
      EXPECT_FALSE(outcome.NotConnected()) << "a refused box is retried, button " << button.name;
      EXPECT_EQ(fresh.pngPicks, 0) << "picker opened before the IP check, button " << button.name;
    }
  }
  EXPECT_FALSE(fs::exists("DevType.ini")) << "handset file written for a refused IP box";
}

// Pins the wording itself. The table test builds its expected text with the same function and
// would not notice a change in it.
TEST(IpMalformedMessage, NamesTheTextAndTheRule) {
  EXPECT_EQ(msg::IpMalformed(u"127.61.11.051"),
            u"IP地址格式不正确：127.61.11.051（四段 0–255 的十进制数，不带前导零）");
}

TEST_F(WorkflowInputsTest, ResetAnsweredNoReadsAndSendsNothing) {
  dialog.answerYes = false;
  // Had the workflow gone past the question, the empty box would have produced a message. An empty
  // list therefore shows that the question comes first and that "no" ends the workflow there.
  dialog.ip = u"";
  const WorkflowOutcome outcome = workflows.OnResetExtension();
  EXPECT_EQ(dialog.questions, Messages{u"系统复位|确定要复位吗?"});
  EXPECT_TRUE(dialog.messages.empty());
  EXPECT_EQ(outcome.kind, OutcomeKind::kFailed) << "a reset not confirmed did nothing";
}

TEST_F(WorkflowInputsTest, DeviceNumberFirstCharacterRuleComesBeforeAnyConnection) {
  // 127.0.7.1 has no listener: reaching the link would show a connection failure.
  dialog.ip = u"127.0.7.1";
  // A wrong digit, no character at all and a letter all get the first-digit message. The empty
  // number shows that this rule is applied before the length is judged.
  for (const char16_t* number : {u"2010101101", u"", u"a010101101"}) {
    dialog.messages.clear();
    dialog.deviceNumber = number;
    workflows.OnSetDeviceNumber();
    EXPECT_EQ(dialog.messages, Messages{std::u16string(msg::kFirstDigitNotOne)}) << ToUtf8(number);
  }
  // Both start with 1 and so pass the first rule. They have nine and eleven characters, one either
  // side of ten, and get the room number message.
  for (const char16_t* number : {u"101010110", u"10101011011"}) {
    dialog.messages.clear();
    dialog.deviceNumber = number;
    workflows.OnSetDeviceNumber();
    EXPECT_EQ(dialog.messages, Messages{std::u16string(msg::kRoomNumberWrong)}) << ToUtf8(number);
  }
}

TEST_F(WorkflowInputsTest, RingDurationOutsideZeroToNineIsRefused) {
  dialog.ip = u"127.0.7.2";
  // 10 is the first value above the range and -1 the first below it. 99999999999 does not fit in
  // 32 bits and must be refused like the others, not wrapped into a small number.
  for (const char16_t* text : {u"10", u"-1", u"99999999999"}) {
    dialog.messages.clear();
    dialog.ringDuration = text;
    workflows.OnSetRingDuration();
    EXPECT_EQ(dialog.messages, Messages{std::u16string(msg::kRingOutOfRange)}) << ToUtf8(text);
  }
}

TEST_F(WorkflowInputsTest, MissingLocalFilesAreReportedBeforeSending) {
  // A well-formed address, so the IP check passes and the missing files are what stops the three
  // workflows.
  dialog.ip = u"127.0.7.3";
  scratch.Make("program/test.xml");  // a folder of that name is no document
  workflows.OnUploadExtensionConfig();
  workflows.OnUpgradeImage();
  workflows.OnUpgradeExtensionPackage();
  EXPECT_EQ(dialog.messages, (Messages{std::u16string(msg::kNoConfigToUpload),
                                       std::u16string(msg::kNoImage),
                                       std::u16string(msg::kNoPackage)}));
}

TEST_F(WorkflowInputsTest, ExtensionPackageIsLookedAtBeforeTheIpBox) {
  // Box and package are both wrong at first. Getting kNoPackage and not kIpEmpty shows which check
  // runs first.
  dialog.ip = u"";
  workflows.OnUpgradeExtensionPackage();
  // A package of zero bytes is treated like one that is not there.
  scratch.Write("update.rar", "");
  workflows.OnUpgradeExtensionPackage();
  EXPECT_EQ(dialog.messages,
            (Messages{std::u16string(msg::kNoPackage), std::u16string(msg::kNoPackage)}));
}

TEST_F(WorkflowInputsTest, WorkingFolderAloneIsLookedAtWhenChosen) {
  // The program folder holds both files, the working folder neither.
  scratch.Write("program/test.xml", "<TABRIX/>");
  scratch.Write("program/Image.dd", "image");
  // From here the files are sought in this folder only. Falling back to the program folder would
  // find both files and lead to a connection attempt instead of these messages.
  workflows.SetWorkingFolder(FromUtf8(scratch.Make("work").string()));
  dialog.ip = u"127.0.7.4";
  workflows.OnUploadExtensionConfig();
  workflows.OnUpgradeImage();
  EXPECT_EQ(dialog.messages,
            (Messages{std::u16string(msg::kNoConfigToUpload), std::u16string(msg::kNoImage)}));
}

TEST_F(WorkflowInputsTest, CancelledPicturePickerSendsNothing) {
  dialog.ip = u"127.0.7.5";
  workflows.OnReplaceLogo110x48();
  workflows.OnReplaceLogo110x90();
  // One pick per workflow: with a good address the picker does open, unlike in the refused-address
  // test.
  EXPECT_EQ(dialog.pngPicks, 2);
  EXPECT_EQ(dialog.messages,
            (Messages{std::u16string(msg::kPngNotPicked), std::u16string(msg::kPngNotPicked)}));
}

TEST_F(WorkflowInputsTest, CancelledFolderChoiceClearsTheWorkingFolder) {
  dialog.pickedFolder = u"/srv/job";
  EXPECT_TRUE(workflows.OnChooseWorkingFolder().Ok());
  EXPECT_EQ(workflows.WorkingFolder(), u"/srv/job");
  // An empty path stands for a cancelled choice. It must also drop the earlier /srv/job, not leave
  // it in force.
  dialog.pickedFolder.clear();
  EXPECT_FALSE(workflows.OnChooseWorkingFolder().Ok());
  EXPECT_EQ(workflows.WorkingFolder(), u"");
  EXPECT_EQ(dialog.messages,
            (Messages{u"选择的目录为 /srv/job", std::u16string(msg::kFolderInvalid)}));
}

TEST_F(WorkflowInputsTest, HandsetFileHoldsExactlyTheLastContent) {
  dialog.ip = u"127.0.7.6";
  workflows.OnSetHandsetType(HandsetType::kWithHandset);
  // No device answers on this address, yet the file is there: writing it does not depend on
  // reaching the device.
  EXPECT_EQ(scratch.Read("DevType.ini"), "type:handleset");
  workflows.OnSetHandsetType(HandsetType::kWithoutHandset);
  EXPECT_EQ(scratch.Read("DevType.ini"), "type:microphone");
  // The program folder comes from the fixture, so DevType.ini is the one entry the two calls may
  // add.
  EXPECT_EQ(scratch.List(), (std::vector<std::string>{"DevType.ini", "program"}))
      << "a temporary was left";
}

TEST_F(WorkflowInputsTest, HandsetFileThatCannotBeCreatedIsReported) {
  // A folder in the way of the file: creation fails even for root.
  scratch.Make("DevType.ini");
  dialog.ip = u"127.0.7.7";
  workflows.OnSetHandsetType(HandsetType::kWithHandset);
  // A single message also shows that the workflow stopped here, since trying to connect would have
  // added a connection failure.
  EXPECT_EQ(dialog.messages, Messages{std::u16string(msg::kDevTypeCreateFailed)});
}

}  // namespace
}  // namespace moravel
