// The input checks every workflow shares: the IP box's form, the 8-bit
// address text handed to the device link, the device-number box's first
// character and the ring-duration box's number. Pure functions, no state.
#pragma once

#include <string>

namespace moravel {

// True exactly when `text` is an IPv4 address written plainly: four decimal
// numbers 0-255 separated by dots, without leading zeros, signs or spaces
// (ParseDottedAddress, the one reader of addresses). "1...2",
// "999.999.999.999", "127.1" and "192.168.1.051" are refused here, so no
// workflow sends to a device other than the one the text names.
bool CheckIpText(const std::u16string& text);

// The 8-bit address text: one byte per character of a text that passed
// CheckIpText (digits and full stops are the same in every code page).
// Characters outside 8 bits become '?', which no address parser accepts.
std::string ToAddressText(const std::u16string& text);

// The workflow's own device-number rule: the first character must be "1".
// An empty text fails. Length is the link's rule (SetDeviceNumber answers 1).
bool DeviceNumberStartsWithOne(const std::u16string& text);

// The standard base-10 conversion of the ring-duration box: leading white
// space skipped, an optional sign, then digits up to the first other
// character; no digits gives 0. Values beyond the 32-bit range saturate, so
// they are refused by the 0..9 check like any other large value.
long ParseDecimalLong(const std::u16string& text);

}  // namespace moravel
