/*
 * Turns the simulator's options into the list of devices to serve, or into one error message.
 * BuildFleet first parses and cross-checks the address lists and the root folder, then builds a
 * device per address with its folder, expanded version texts, delays and faults. With a single
 * address the device uses the root itself and logs without a prefix; with more, each gets a
 * subfolder and a log prefix made of its address.
 */
#include "moravel/devsim/fleet.h"

#include <set>
#include <system_error>

#include "moravel/link/address_list.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/platform_socket.h"
#include "moravel/link/utf8_text.h"

namespace moravel::devsim {
namespace {

namespace fs = std::filesystem;

// The version reply holds 32 UTF-16 code units.
constexpr std::size_t kMaxVersionUnits = kVersionReplySize / 2;

// Appends to out only once the whole text has parsed, so a failure leaves out as it was; what
// names the list in the error.
bool ParseAddresses(const std::string& text, const char* what, std::vector<uint32_t>* out,
                    std::string* error) {
  std::vector<ListedAddress> listed;
  std::string why;
  if (!ParseAddressList(text, listed, why)) {
    *error = std::string(what) + " " + text + ": " + why;
    return false;
  }
  if (listed.empty()) {
    *error = std::string(what) + " names no address";
    return false;
  }
  for (const ListedAddress& entry : listed) out->push_back(entry.address);
  return true;
}

}  // namespace

// Makes one pass over the pattern, so inserted text is never scanned again. Each pair is consumed
// whole: with index 2, "v%i" gives "v2" and "%%i" gives "%i". A lone "%" at the end pairs with the
// null character and is kept.
std::u16string ExpandVersion(std::u16string_view pattern, int index, const std::string& address) {
  std::u16string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
    if (pattern[i] == u'%' && next == u'i') {
      out += FromUtf8(std::to_string(index));
      ++i;
    } else if (pattern[i] == u'%' && next == u'a') {
      out += FromUtf8(address);
      ++i;
    } else if (pattern[i] == u'%' && next == u'%') {
      out += u'%';
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool BuildFleet(const DeviceSimulatorOptions& options,
                std::vector<std::unique_ptr<SimulatedDevice>>* fleet, std::string* error) {
  std::vector<uint32_t> addresses;
  if (!ParseAddresses(options.listenAddress, "the address list", &addresses, error)) return false;
  std::set<uint32_t> served;
  for (uint32_t address : addresses) {
    if (!served.insert(address).second) {
      *error = "the address list names " + FormatDottedAddress(address) + " twice";
      return false;
    }
  }
  std::set<uint32_t> faulty;
  if (!options.faulty.empty()) {
    std::vector<uint32_t> listed;
    if (!ParseAddresses(options.faulty, "the faulty list", &listed, error)) return false;
    for (uint32_t address : listed) {
      if (served.count(address) == 0) {
        *error = "the faulty list names " + FormatDottedAddress(address) + ", which is not served";
        return false;
      }
      faulty.insert(address);
    }
  }
  std::error_code ec;
  if (!fs::is_directory(options.root, ec)) {
    *error = "root is not a folder: " + options.root.string();
    return false;
  }
  const bool single = addresses.size() == 1;
  // From here on a false return can leave fleet partly filled, so callers must go by the result.
  fleet->clear();
  fleet->reserve(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    auto device = std::make_unique<SimulatedDevice>();
    device->address = FormatDottedAddress(addresses[i]);
    device->socketAddress = platform::ParseIpv4Address(device->address.c_str());
    device->index = static_cast<int>(i + 1);
    device->root = single ? options.root : options.root / device->address;
    if (!single) {
      // An existing folder is no error here, so ec decides and not the return value.
      fs::create_directories(device->root, ec);
      if (ec) {
        *error = "cannot make the folder " + device->root.string() + ": " + ec.message();
        return false;
      }
    }
    device->version = ExpandVersion(options.version, device->index, device->address);
    if (!options.upgradedVersion.empty()) {
      device->upgradedVersion =
          ExpandVersion(options.upgradedVersion, device->index, device->address);
    }
    // Measured after expansion: a 15-character address in place of "%a" turns a 20-unit pattern
    // into 33 units, one over the limit.
    for (const std::u16string* text : {&device->version, &device->upgradedVersion}) {
      if (text->size() > kMaxVersionUnits) {
        *error = "the version text \"" + ToUtf8(*text) + "\" of " + device->address +
                 " is longer than 32 characters";
        return false;
      }
    }
    device->speakerReply = options.speakerReply;
    device->ringReply = options.ringReply;
    device->replyDelayMs = options.replyDelayMs;
    device->upgradeRestartMs = options.upgradeRestartMs;
    // Without a faulty list every device gets the faults.
    if (faulty.empty() || faulty.count(addresses[i]) != 0) {
      // Filled by position, so this order must match the fields of DeviceFaults; two swapped bools
      // would still compile.
      device->faults = {options.refusePort, options.neverAnswer, options.closeBeforeReply,
                        options.shortReply, options.closeDownloadAfter, options.trickleMs};
    }
    if (!single) device->logPrefix = device->address + " ";
    fleet->push_back(std::move(device));
  }
  return true;
}

}  // namespace moravel::devsim
