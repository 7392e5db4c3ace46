// What a key pressed on the grid means while no cell is being edited, and how
// the space under the buttons is shared between the grid and the problems
// panel. Plain rules, so every front end behaves alike.
#pragma once

#include <string_view>

namespace tabrix {

// Typing on a selected cell starts editing it with what was typed as its new
// text, as spreadsheet programs do. `typed` is the text the key or the input
// method produced; `commandModifier` is Ctrl, Alt or Meta held (a shortcut,
// never text). False on 序号, which is the row's position, and for keys that
// produce no printable text (arrows, Enter, Esc, Tab, Backspace, Delete).
bool TypingStartsEdit(int column, std::u16string_view typed, bool commandModifier);

// How extra height is shared when the window grows: an empty problems panel
// keeps its height and the grid takes it all; a panel that lists problems
// grows with the grid.
struct HeightShare {
  int grid = 1;
  int panel = 0;
};
HeightShare ShareOfExtraHeight(int problemEntries);

}  // namespace tabrix
