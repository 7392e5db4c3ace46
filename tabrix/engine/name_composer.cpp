/*
 * Builds a device's display name in a buffer on the stack and copies it to the caller's array.
 * Compose joins the area, building and floor parts from Part with the device's own, special or
 * numbered text, then adds a suffix chosen by type. Part and RoomSuffix keep their last results
 * under level keys and compare only those keys, so a kept result outlives a change in the naming
 * state. The overload taking a DeviceEntry sets m_device for one call, which lets OwnName skip the
 * record look-up.
 */
#include "tabrix/engine/name_composer.h"

#include <algorithm>

#include "tabrix/engine/device_records.h"
#include "tabrix/engine/name_overrides.h"
#include "tabrix/engine/text_units.h"

namespace tabrix {
namespace {

constexpr char16_t kStorageUnit[] = u"存储机";
constexpr size_t kHostStorageRoom = 2;
constexpr uint32_t kNone = NamingIndex::kNone;

// A short text built in place: the keys, numbers and names composed here
// never need the heap.
template <size_t kCapacity>
class ShortText {
 public:
  void Append(std::u16string_view text) {
    // Text that does not fit is cut without notice. m_size never passes kCapacity, so the
    // subtraction cannot wrap.
    const size_t n = std::min(text.size(), kCapacity - m_size);
    CopySmall(m_text + m_size, text.data(), 2 * n);
    m_size += n;
  }
  void AppendAscii(char c) {
    if (m_size < kCapacity) m_text[m_size++] = static_cast<char16_t>(c);
  }
  // "%0<width>d" of a non-negative value (width 0 or 1: "%d"; at most kDecimalDigitsLimit).
  void AppendNumber(unsigned value, unsigned width) {
    char16_t digits[kDecimalDigitsLimit];
    Append(std::u16string_view(digits, WriteDecimal(value, width, digits)));
  }
  void Clear() { m_size = 0; }
  std::u16string_view View() const { return std::u16string_view(m_text, m_size); }

 private:
  char16_t m_text[kCapacity];
  size_t m_size = 0;
};

using Key = ShortText<32>;

// The written-out device number, "%d%02d%02d%02d%03d".
Key CodeText(const DeviceCode& code) {
  // Area 1, building 2, floor 3, room 5 gives the type number followed by 010203005.
  Key key;
  key.AppendNumber(code.type, 1);
  key.AppendNumber(code.area, 2);
  key.AppendNumber(code.building, 2);
  key.AppendNumber(code.floor, 2);
  key.AppendNumber(code.room, 3);
  return key;
}

}  // namespace

// Returns a reference into the cache slot, good until that slot is refilled. The key must cover
// every field of the code that the text depends on.
const std::u16string& NameComposer::Part(CachedPart& cache, uint64_t key, int level,
                                         const DeviceCode& code) {
  if (cache.valid && cache.key == key) return cache.text;
  // Marked valid before the text is known, so an empty result is kept too and a missing host is
  // not looked up again for each device.
  cache.valid = true;
  cache.key = key;
  cache.text.clear();
  const unsigned a = code.area;
  const unsigned b = code.building;
  const unsigned f = code.floor;
  // Fields below the level stay 1: the host for area 1, building 2 is building 2, floor 1, room 1.
  // An area's host ignores the device's building, as its cache key does.
  DeviceCode host{static_cast<uint8_t>(level), code.area, 1, 1, 1};
  if (level <= kTypeBuild) host.building = code.building;
  if (level == kTypeFloor) host.floor = code.floor;
  // A level shows only when its name is set and its host exists: the
  // host's own name, a special name, or the number and the level name.
  if (m_naming.levelNames[level].empty() || !HasCompleteRecord(m_naming, host)) return cache.text;
  std::u16string_view text;
  if (RecordNameView(m_naming, host, &text)) {
    cache.text.assign(text.substr(0, kChainPartLimit));
    return cache.text;
  }
  // The short key is tried first. For area 1, building 2 that is B02, then B0102, so a B02 entry
  // applies in every area and wins over the full key.
  Key keys[2];
  int count = 1;
  switch (level) {
    case kTypeArea:
      keys[0].AppendAscii('A');
      keys[0].AppendNumber(a, 2);
      break;
    case kTypeBuild:
      keys[0].AppendAscii('B');
      keys[0].AppendNumber(b, 2);
      keys[1].AppendAscii('B');
      keys[1].AppendNumber(a, 2);
      keys[1].AppendNumber(b, 2);
      count = 2;
      break;
    default:
      keys[0].AppendAscii('F');
      keys[0].AppendNumber(f, 2);
      keys[1].AppendAscii('F');
      keys[1].AppendNumber(a, 2);
      keys[1].AppendNumber(b, 2);
      keys[1].AppendNumber(f, 2);
      count = 2;
      break;
  }
  for (int i = 0; i < count; ++i) {
    if (SpecialNameView(m_naming, keys[i].View(), &text)) {
      cache.text.assign(text.substr(0, kChainPartLimit));
      return cache.text;
    }
  }
  Key number;
  // No padding here: building 2 with the level name 栋 gives 2栋.
  number.AppendNumber(level == kTypeArea ? a : level == kTypeBuild ? b : f, 1);
  cache.text.assign(number.View());
  cache.text += m_naming.levelNames[level];
  cache.text.resize(std::min(cache.text.size(), kChainPartLimit));
  return cache.text;
}

// Finds the first suffix entry matching a room. The match by floor, building or area is kept for
// the whole floor; only the match by whole code is looked up per room.
bool NameComposer::RoomSuffix(const DeviceCode& code, std::u16string_view* suffix) {
  const NamingIndex& index = m_naming.index;
  if (m_naming.specialSuffixes.empty()) return false;
  if (index.specialSuffixCount != m_naming.specialSuffixes.size()) {
    return SpecialSuffixView(m_naming, code, suffix);
  }
  const uint64_t floorKey = LevelKey(code.area, code.building, code.floor);
  if (!m_suffixValid || m_suffixKey != floorKey) {
    m_suffixValid = true;
    m_suffixKey = floorKey;
    m_levelSuffix = LevelSuffix(index, code);
  }
  uint32_t at = m_levelSuffix;
  // The lower position wins, not the closer match: a floor entry at 3 beats a room entry at 5.
  // This relies on kNone being greater than any position.
  if (index.roomSuffixes) at = std::min(at, SuffixOfCode(index, code));
  if (at == kNone) return false;
  *suffix = m_naming.specialSuffixes[at].suffix;
  return true;
}

bool NameComposer::OwnName(const DeviceCode& code, std::u16string_view* name) const {
  // No look-up needed when no other record can hold an own name for this
  // device's code.
  if (m_device != nullptr && m_naming.index.ownNamesUnshared &&
      m_naming.index.recordCount == m_naming.records.size()) {
    if (m_device->name.empty()) return false;
    *name = m_device->name;
    return true;
  }
  return RecordNameView(m_naming, code, name);
}

size_t NameComposer::Compose(const DeviceEntry& device, char16_t (&out)[kDeviceNameLimit]) {
  m_device = &device;
  const size_t length = Compose(device.code, out);
  // Cleared so that a later call with only a code does not take this device's name.
  m_device = nullptr;
  return length;
}

size_t NameComposer::Compose(const DeviceCode& code, char16_t (&out)[kDeviceNameLimit]) {
  // Holds four chain parts at their limit plus two further texts; the cut to kDeviceNameLimit
  // comes in finish.
  ShortText<4 * kChainPartLimit + 2 * kEntryNameLimit> name;
  std::u16string_view text;
  const NamingState& naming = m_naming;
  const bool commandOrManage = code.type == kTypeCommand || code.type == kTypeManage;
  // No terminating zero is written, so the returned length alone marks the end of the name.
  auto finish = [&](std::u16string_view whole) {
    const size_t n = std::min(whole.size(), kDeviceNameLimit);
    CopySmall(out, whole.data(), 2 * n);
    return n;
  };

  // With the chain off, an own name replaces the whole chain. A device without one still gets the
  // chain below.
  if (!naming.nameChain && OwnName(code, &text)) {
    name.Append(text);
  } else if (commandOrManage) {
    // Chain on: an own name names this device alone; the suffix slots stay
    // untouched for the devices after it and for later runs.
    if (SpecialNameView(naming, CodeText(code).View(), &text)) return finish(text);
    if (OwnName(code, &text)) return finish(text);
    return finish(naming.suffixNames[code.type]);
  } else {
    // The chain stops at the device's own level, so a floor host gets area, building and floor but
    // no room text.
    name.Append(Part(m_area, code.area, kTypeArea, code));
    if (code.type != kTypeArea) {
      name.Append(Part(m_building, LevelKey(code.area, code.building, 0), kTypeBuild, code));
      if (code.type != kTypeBuild) {
        name.Append(
            Part(m_floor, LevelKey(code.area, code.building, code.floor), kTypeFloor, code));
        if (code.type != kTypeFloor) {
          if (OwnName(code, &text)) {
            name.Append(text.substr(0, kChainPartLimit));
          } else {
            bool special = false;
            // Saves composing and hashing a key for every room when no special name can match it.
            if (SpecialNameMayStartWith(naming, 'R')) {
              Key key;
              key.AppendAscii('R');
              key.AppendNumber(code.area, 2);
              key.AppendNumber(code.building, 2);
              key.AppendNumber(code.floor, 2);
              key.AppendNumber(code.room, 3);
              special = SpecialNameView(naming, key.View(), &text);
            }
            if (special) {
              name.Append(text.substr(0, kChainPartLimit));
            } else {
              name.AppendNumber(code.room, 3);
            }
          }
        }
      }
    }
  }

  switch (code.type) {
    case kTypeRoom:
      if (RoomSuffix(code, &text)) {
        name.Append(text);
      } else {
        name.Append(naming.suffixNames[kTypeRoom]);
      }
      break;
    case kTypeFloor:
    case kTypeBuild:
    case kTypeArea:
      name.Append(naming.suffixNames[code.type]);
      // Part looks up its host with room 1, so the storage host has the same chain as the main
      // host and differs by this ending.
      if (code.room == kHostStorageRoom) name.Append(kStorageUnit);
      break;
    case kTypeCommand:
    case kTypeManage:
      // Reached only with the chain off and an own name found, since the other cases have
      // returned. The own name appended above is dropped here.
      name.Clear();
      if (SpecialNameView(naming, CodeText(code).View(), &text)) {
        name.Append(text);
      } else {
        name.Append(naming.suffixNames[code.type]);
      }
      break;
    default:
      break;
  }
  return finish(name.View());
}

// Starts with empty caches on each call; for many devices, keep one NameComposer instead.
std::u16string ComposeDeviceName(const DeviceCode& code, const NamingState& naming) {
  NameComposer composer(naming);
  char16_t name[kDeviceNameLimit];
  return std::u16string(name, composer.Compose(code, name));
}

}  // namespace tabrix
