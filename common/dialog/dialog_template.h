// A dialog described the way a Windows dialog resource describes one: its
// caption, font and client size, and its controls, each with an id, a class,
// styles, a caption and a rectangle in dialog units. Both programs keep their
// windows in this form and every front end only renders it, so ids, captions
// and places cannot drift apart between the Qt windows and the Windows ones.
//
// Templates are static, immutable data; nothing here allocates. The
// rectangles are turned into pixels by dialog_units.h alone.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace common {

enum class ControlClass : std::uint8_t {
  kButton,    // push button
  kCheckBox,  // automatic check box
  kEdit,      // one-line edit box with a border, scrolling horizontally
  kStatic,    // a text, left aligned and at the top unless styled otherwise
  kGroupBox,
  kIcon,      // the application's icon, drawn at its natural size
  kListView,  // report-view list with a border
};

// Styles combine by bit; each means something for the classes named.
// (Not named after the Windows style macros, which they would collide with.)
enum ControlStyle : std::uint32_t {
  kStylePlain = 0,
  kStyleDefault = 1u << 0,   // button: the dialog's default button (Enter presses it)
  kStyleFlat = 1u << 1,      // button: drawn flat
  kStyleCentre = 1u << 2,    // edit, static: text centred horizontally
  kStyleVCentre = 1u << 3,   // static: text centred vertically
  kStyleNumber = 1u << 4,    // edit: takes digits only
  kStyleReadOnly = 1u << 5,  // edit
};

// The id of controls no code addresses (texts, frames, pictures).
inline constexpr int kUnaddressedId = -1;

// How a template's rectangles become pixels; both are Windows' own ways.
// kEdges scales the four edges (as MapDialogRect does): controls that touch
// in dialog units touch in pixels, never overlapping or opening a gap.
// kSizes scales x, y, width and height each on its own (as the dialog
// manager places a resource's controls): a control's size does not depend on
// where it stands, but neighbours may overlap or part by a pixel.
enum class DialogRounding : std::uint8_t { kEdges, kSizes };

struct DialogRect {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct DialogControl {
  int id = kUnaddressedId;
  ControlClass kind = ControlClass::kStatic;
  std::uint32_t styles = kStylePlain;
  std::u16string_view caption;  // initial text
  DialogRect rect;              // dialog units
  int maxLength = 0;            // edit boxes: characters; 0 is no limit
};

struct DialogTemplate {
  int resourceId = 0;
  std::u16string_view caption;
  std::u16string_view fontFace;
  int fontPoints = 0;
  int cx = 0;  // client size in dialog units
  int cy = 0;
  // In creation order, which is also the z-order: a group box comes before
  // the controls drawn over it.
  std::span<const DialogControl> controls;
  // Ids in keyboard focus order; empty when it is the creation order.
  std::span<const int> tabOrder;
  DialogRounding rounding = DialogRounding::kEdges;
};

inline bool HasStyle(const DialogControl& control, ControlStyle style) {
  return (control.styles & style) != 0;
}

}  // namespace common
