// Loopback addresses for network tests, so that no test picks one by hand and
// tests running in parallel (ctest -j, several test programs) never share one.
//
// Each process draws from its own /24 blocks of 127.128.0.0/9, chosen from a
// hash of its process id; an address is only handed out when nothing listens
// on the device ports there yet. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// A loopback address nobody else in this run uses, as dotted text.
std::string LoopbackAddress();
// count distinct free addresses, for fleets of stand-in devices.
std::vector<std::string> LoopbackAddresses(int count);

}  // namespace test_support
