// The devices a DeviceSimulator serves, built from its options: one
// SimulatedDevice per listed address, each with its own folder, version text,
// faults and state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "moravel/devsim/device_simulator.h"

namespace moravel::devsim {

struct DeviceFaults {
  uint16_t refusePort = 0;
  bool neverAnswer = false;
  bool closeBeforeReply = false;
  bool shortReply = false;
  int64_t closeDownloadAfter = -1;
  int trickleMs = 0;
};

// One device of the fleet. Owned by the event loop; only its thread touches
// it, except state, which is read elsewhere under the loop's state lock.
struct SimulatedDevice {
  std::string address;    // dotted text
  uint32_t socketAddress;  // network order, for binding
  int index = 1;           // 1-based, in the order listed
  std::filesystem::path root;
  std::u16string version;
  std::u16string upgradedVersion;  // empty: unchanged after an upgrade
  int32_t speakerReply = 1;
  std::string ringReply;
  int replyDelayMs = 0;
  int upgradeRestartMs = -1;
  DeviceFaults faults;     // all off unless the device is among the faulty ones
  std::string logPrefix;   // "ADDR " in a fleet; empty for a single device
  DeviceState state;
};

// Builds the fleet; false with *error set when an address or the faulty list
// does not parse, an address is listed twice, a faulty address is not
// served, a folder cannot be made or a version text is too long.
bool BuildFleet(const DeviceSimulatorOptions& options,
                std::vector<std::unique_ptr<SimulatedDevice>>* fleet, std::string* error);

// The version text for one device: "%i" its index, "%a" its address, "%%" a
// "%"; any other "%" stays as it is.
std::u16string ExpandVersion(std::u16string_view pattern, int index, const std::string& address);

}  // namespace moravel::devsim
