#include "moravel/link/command_messages.h"
namespace moravel {
void EncodeRequestHeader(const RequestHeader&, unsigned char*) {}
bool DecodeRequestHeader(const unsigned char*, RequestHeader*) { return false; }
void EncodeFixed32(unsigned char*, uint32_t) {}
uint32_t DecodeFixed32(const unsigned char*) { return 0; }
uint32_t ParseDeviceAddress(const std::string&) { return 0xffffffffu; }
int SetDeviceNumber(const std::string&, const std::u16string&) { return -1; }
int SendControlCommand(const std::string&, uint32_t) { return -1; }
int ReadVersion(const std::string&, unsigned char*) { return -1; }
int SetSpeakerMode(const std::string&, int32_t) { return -1; }
int SetRingDuration(const std::string&, int32_t) { return -1; }
void SetCurrentDeviceAddress(std::u16string_view) {}
std::u16string CurrentDeviceAddress() { return {}; }
std::string CurrentDeviceAddress8Bit() { return {}; }
void RestartHost(MessagePrompter&) {}
}  // namespace moravel
