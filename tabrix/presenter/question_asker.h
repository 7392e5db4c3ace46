// The seam between the window's rules and the questions they ask (save
// before closing, delete so many rows, take back an autosave, save into a
// workbook that changed): a front end shows a message box with the given
// buttons, tests answer from a script. No toolkit here.
// User-interface thread (or through the front end's way of asking from work).
#pragma once

#include <string>
#include <vector>

namespace tabrix {

class QuestionAsker {
 public:
  virtual ~QuestionAsker() = default;
  // Gives the index of the button chosen; `escapeIndex` when the box is
  // closed without a choice (Esc, the close box).
  virtual int Ask(const std::u16string& text, const std::u16string& title,
                  const std::vector<std::u16string>& buttons, int defaultIndex,
                  int escapeIndex) = 0;
};

}  // namespace tabrix
