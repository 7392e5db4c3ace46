// The command service of a device (TCP 34918) and the restart message of its
// file service (TCP 8765): request layout, command codes and the operations
// that carry no file. Each operation opens its own CTcpLink, sends one request,
// reads at most one reply, closes and returns a code; -1 always means that no
// connection could be made. Everything runs on the caller's thread.
//
// Each operation has two forms: one takes an ExchangeContext (target,
// diagnostics, cancel token; see exchange_context.h) and is safe to run from
// many threads at once, each on its own device; the other takes the address
// text and runs with no cancel token. A cancelled exchange closes its
// connection and returns kExchangeCancelled. None of them shows anything:
// the caller turns the code into its message.
//
// Request header, 24 bytes, every number little-endian:
//   offset  0  4  magic 0x6666bbbb (bb bb 66 66 on the wire)
//   offset  4  4  command code
//   offset  8  4  parameter (SetSpeakerMode's mode, else 0)
//   offset 12  4  reserved, 0
//   offset 16  4  length or value (SetDeviceNumber: 32; UpgradePackage: the
//                 package length; SetRingDuration: the seconds; else 0)
//   offset 20  4  reserved, 0
//
// "address" arguments are the device's dotted IPv4 text in 8-bit characters,
// parsed with the inet_addr rules; text that does not parse gives -1.
#pragma once

#include <cstdint>
#include <string>

#include "moravel/link/exchange_context.h"

namespace moravel {

inline constexpr uint16_t kCommandPort = 34918;
inline constexpr uint16_t kFilePort = 8765;

inline constexpr uint32_t kRequestMagic = 0x6666bbbbu;
inline constexpr int kRequestHeaderSize = 4 + 4 + 4 + 4 + 4 + 4;

// Command codes of the command service.
inline constexpr uint32_t kCmdSetDeviceNumber = 0xA1001;
inline constexpr uint32_t kCmdReset = 0xA1002;
inline constexpr uint32_t kCmdUploadConfiguration = 0xA1004;
inline constexpr uint32_t kCmdUpgradeImage = 0xA1005;
inline constexpr uint32_t kCmdRestart = 0xA1007;
inline constexpr uint32_t kCmdUpgradePackage = 0xA1009;
inline constexpr uint32_t kCmdReadVersion = 0xA100A;
inline constexpr uint32_t kCmdSetSpeakerMode = 0xA100B;
inline constexpr uint32_t kCmdSetRingDuration = 0xA100C;

// SetDeviceNumber's body: 10 UTF-16LE code units, then 12 zero bytes.
inline constexpr int kDeviceNumberUnits = 10;
inline constexpr int kDeviceNumberBodySize = 32;
// ReadVersion's reply: UTF-16LE text, zero-padded.
inline constexpr int kVersionReplySize = 64;

// Restart message of the file service, 8 bytes: command word 5005, then the
// confirmation value, both little-endian.
inline constexpr uint32_t kRestartHostCommandWord = 5005;
inline constexpr int kRestartMessageSize = 4 + 4;
// The confirmation value that accompanies command word 5005. It is a constant
// agreed with the device firmware, not a secret: it only guards against a
// stray 5005 word being taken for a restart. Ours is 0x52535452 ("RTSR" read
// as little-endian ASCII bytes: 'R','T','S','R'); the stand-in device checks
// for exactly this value. Change it here only together with the firmware.
inline constexpr uint32_t kRestartConfirmationValue = 0x52535452u;

struct RequestHeader {
  uint32_t command = 0;
  uint32_t parameter = 0;
  uint32_t lengthOrValue = 0;
};
// Writes the 24 header bytes (magic, fields, zero reserved words) to out.
void EncodeRequestHeader(const RequestHeader& header, unsigned char* out);
// Reads 24 bytes; false when the magic is wrong.
bool DecodeRequestHeader(const unsigned char* in, RequestHeader* header);

// Little-endian 32-bit fields, written byte by byte.
void EncodeFixed32(unsigned char* out, uint32_t value);
uint32_t DecodeFixed32(const unsigned char* in);

// Parses the 8-bit address text (ParseDottedAddress's rule; network byte
// order); kAddressNone when it is not an address.
uint32_t ParseDeviceAddress(const std::string& address);

// 0 sent whole; 1 the device number is not exactly 10 code units (no
// connection is made); -1 no connection; -2 not sent whole. Time-out 3000 ms.
int SetDeviceNumber(const ExchangeContext& context, const std::u16string& deviceNumber);
int SetDeviceNumber(const std::string& address, const std::u16string& deviceNumber);
// commandCode kCmdReset or kCmdRestart; sends the bare header.
// 0 sent whole; -1 no connection; -2 not sent whole. Time-out 500 ms.
int SendControlCommand(const ExchangeContext& context, uint32_t commandCode);
int SendControlCommand(const std::string& address, uint32_t commandCode);
// versionBuffer holds at least 64 bytes and gets the reply as received; the
// caller adds a UTF-16 zero after it. 0 ok; -1 no connection; -3 request not
// sent whole; -4 reply not received whole (the device closed first);
// kReplyTimedOut the reply did not come whole within the reply wait.
// Time-out 500 ms.
//
// Every operation with a reply first drops what the device sent before it
// was asked, and takes its reply whole within the exchange's reply wait
// (context.limits; the time-out given here unless set), else kReplyTimedOut.
int ReadVersion(const ExchangeContext& context, unsigned char* versionBuffer);
int ReadVersion(const std::string& address, unsigned char* versionBuffer);
// mode 0 built-in speaker, 1 external loudspeaker. The device's signed reply
// when it arrived; -1 no connection; -2 not sent whole; -3 reply not received
// whole; kReplyTimedOut (a device answering -1..-3 or -11 cannot be told
// apart). Time-out 1000 ms.
int SetSpeakerMode(const ExchangeContext& context, int32_t mode);
int SetSpeakerMode(const std::string& address, int32_t mode);
// 0 the device answered "DOOK"; -5 "FAIL"; -1 no connection; -3 not sent
// whole or any other reply; -4 reply not received whole; kReplyTimedOut.
// Time-out 500 ms.
int SetRingDuration(const ExchangeContext& context, int32_t seconds);
int SetRingDuration(const std::string& address, int32_t seconds);

// Restarts the host through its file service (time-out 500 ms). No reply is
// awaited. 0 sent; -1 no connection; -2 not sent whole; kExchangeCancelled.
int RestartHost(const ExchangeContext& context);

}  // namespace moravel
