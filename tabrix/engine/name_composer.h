// A device's display name (for example 1区2栋3层005分机), composed from the
// naming state: the chain of its area, building and floor parts, its own
// name, a special name or its number, and its suffix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tabrix/engine/naming_state.h"

namespace tabrix {

// Composes display names for many devices in a row. Devices of one area,
// building or floor share their chain parts, which are composed once and
// kept until the next device of another area, building or floor; so a run
// in group order composes each part about once. Holds a reference to
// `naming`, which must not change while the composer is used.
class NameComposer {
 public:
  explicit NameComposer(const NamingState& naming) : m_naming(naming) {}
  // Writes the display name (at most kDeviceNameLimit characters) to `out`
  // and returns its length.
  size_t Compose(const DeviceCode& code, char16_t (&out)[kDeviceNameLimit]);
  // The same for a device of the groups the records were built from: its
  // own name is taken from it when no other record shares its code.
  size_t Compose(const DeviceEntry& device, char16_t (&out)[kDeviceNameLimit]);

 private:
  struct CachedPart {
    bool valid = false;
    uint64_t key = 0;
    std::u16string text;
  };
  const std::u16string& Part(CachedPart& cache, uint64_t key, int level, const DeviceCode& code);
  bool RoomSuffix(const DeviceCode& code, std::u16string_view* suffix);
  bool OwnName(const DeviceCode& code, std::u16string_view* name) const;

  const DeviceEntry* m_device = nullptr;  // the device being composed, when known

  const NamingState& m_naming;
  CachedPart m_area, m_building, m_floor;
  // The first FLOOR, BUILD or AREA special suffix of the last floor.
  bool m_suffixValid = false;
  uint64_t m_suffixKey = 0;
  uint32_t m_levelSuffix = 0;
};

// The display name, at most kDeviceNameLimit characters.
std::u16string ComposeDeviceName(const DeviceCode& code, const NamingState& naming);

}  // namespace tabrix
