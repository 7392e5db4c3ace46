// The input checks every workflow shares: the IP box's form, the 8-bit
// address text handed to the device link, the device-number box's first
// character and the ring-duration box's number. Pure functions, no state.
#pragma once

#include <string>

namespace moravel {

// True exactly when `text` has at least 3 characters, starts and ends with a
// digit, holds only digits and full stops, exactly three full stops, and no
// run of more than three digits. Form only: "1...2" and "999.999.999.999"
// pass, and the link's address conversion later refuses them as unreachable.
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
