/*
 * Checks two decisions of the main dialog: what a key does, given the focus and whether work is
 * running, and whether the dialog may close. Both are tested without a window; the closing check
 * is given callbacks in place of the workflow's question and the batch window.
 */
#include "moravel/presenter/main_keys.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace moravel {
namespace {

TEST(MainKeysTest, WhatEachKeyDoesWhereTheFocusIs) {
  using A = MainKeyAction;
  using F = MainFocus;
  using K = MainKey;
  const struct {
    const char* name;
    K key;
    F focus;
    // While work runs, keys that would press a button, end the dialog or go to the window by
    // default give kNone instead, and escape changes from kDefault to kAskToClose.
    bool running;
    A action;
  } cases[] = {
      {"enter on a button presses it", K::kEnter, F::kEnabledButton, false, A::kPressButton},
      {"enter in an input box does nothing", K::kEnter, F::kInputBox, false, A::kNone},
      {"enter elsewhere ends the dialog", K::kEnter, F::kElsewhere, false, A::kEndDialog},
      {"escape is the window's own", K::kEscape, F::kInputBox, false, A::kDefault},
      {"another key is the window's own", K::kOther, F::kEnabledButton, false, A::kDefault},
      {"running: enter on a button is swallowed", K::kEnter, F::kEnabledButton, true, A::kNone},
      {"running: enter elsewhere does not end", K::kEnter, F::kElsewhere, true, A::kNone},
      {"running: another key is swallowed", K::kOther, F::kInputBox, true, A::kNone},
      {"running: escape asks to close", K::kEscape, F::kElsewhere, true, A::kAskToClose},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MainKeyActionFor(c.key, c.focus, c.running), c.action) << c.name;
  }
}

TEST(MainKeysTest, ClosingAsksAboutTheWorkflowFirstThenLeavesABatchToItsWindow) {
  const struct {
    const char* name;
    bool workflowLetsClose;
    bool batchRunning;
    bool mayClose;
    // Handing over to the batch window goes with mayClose being false: the dialog stays open while
    // that window asks.
    bool handedToBatch;
  } cases[] = {
      {"nothing runs", true, false, true, false},
      {"workflow asked, not now", false, false, false, false},
      {"batch runs: its window asks", true, true, false, true},
      {"workflow not now: the batch is not asked as well", false, true, false, false},
  };
  for (const auto& c : cases) {
    // Counts the calls, since the workflow must be asked exactly once in every case, also when a
    // batch is running. If it refuses, the batch callback must not run.
    int asked = 0;
    bool handed = false;
    const bool may = MayCloseMainDialog(
        [&] {
          ++asked;
          return c.workflowLetsClose;
        },
        c.batchRunning, [&] { handed = true; });
    EXPECT_EQ(may, c.mayClose) << c.name;
    EXPECT_EQ(asked, 1) << c.name;
    EXPECT_EQ(handed, c.handedToBatch) << c.name;
  }
}

}  // namespace
}  // namespace moravel
