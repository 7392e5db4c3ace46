/*
 * Builds the small fixed-size requests that need no file transfer, sends them and turns the
 * outcome into a return code. An operation encodes its request on the stack, opens a CTcpLink of
 * its own, connects and sends; those that expect a reply go through RequestReply, the others judge
 * success by the number of bytes sent. Link failures pass through Failed, so a cancelled token
 * takes precedence over the operation's own code. The overloads that take an address text wrap it
 * with ContextFor and call the context form, so the protocol steps exist once.
 */
#include "moravel/link/command_messages.h"

#include <cstring>

#include "moravel/link/address_list.h"
#include "moravel/link/tcp_link.h"

namespace moravel {
namespace {

// Each value goes to the operation's link together with context.limits, where a positive
// replyTimeoutMs replaces it as the reply wait.
constexpr int32_t kSetDeviceNumberTimeoutMs = 3000;
constexpr int32_t kControlTimeoutMs = 500;
constexpr int32_t kReadVersionTimeoutMs = 500;
constexpr int32_t kSpeakerModeTimeoutMs = 1000;
constexpr int32_t kRingDurationTimeoutMs = 500;
constexpr int32_t kRestartHostTimeoutMs = 500;

// Connects a fresh link to address on the command service; false when the
// text does not parse or no connection could be made.
bool ConnectCommandService(CTcpLink& link, const std::string& address) {
  const uint32_t parsed = ParseDeviceAddress(address);
  // Text that does not parse ends here, before the link is used, and the caller reports it with
  // the same code as a refused connection.
  if (parsed == platform::kAddressNone) return false;
  return link.Connect(parsed, kCommandPort) == 1;
}

// An operation's failure code, or kExchangeCancelled when the token ended it.
int Failed(const CTcpLink& link, int code) { return link.Cancelled() ? kExchangeCancelled : code; }

// Sends a request and takes its fixed-size reply within the reply wait.
// notSent / notReceived are the operation's own codes; a reply that did not
// come in time is kReplyTimedOut, whatever the operation.
int RequestReply(CTcpLink& link, const unsigned char* request, int32_t requestSize,
                 void* reply, int32_t replySize, int notSent, int notReceived) {
  switch (link.Request(request, requestSize, reply, replySize)) {
    case CTcpLink::Answer::kAnswered: return 0;
    case CTcpLink::Answer::kNotSent: return Failed(link, notSent);
    case CTcpLink::Answer::kLate: return Failed(link, kReplyTimedOut);
    // Leaves the switch for the return below, which gives the operation's own notReceived code.
    case CTcpLink::Answer::kNotAnswered: break;
  }
  return Failed(link, notReceived);
}

}  // namespace

// The shifts fix the byte order whatever the host's own is: 0xA1001 goes out as 01 10 0a 00.
void EncodeFixed32(unsigned char* out, uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value >> 16);
  out[3] = static_cast<unsigned char>(value >> 24);
}

uint32_t DecodeFixed32(const unsigned char* in) {
  // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
  // shifted by 24 would run into the sign bit.
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

void EncodeRequestHeader(const RequestHeader& header, unsigned char* out) {
  // Callers pass uninitialised stack buffers, so this is what makes the reserved words at offsets
  // 12 and 20 zero; the writes below skip them.
  std::memset(out, 0, kRequestHeaderSize);
  EncodeFixed32(out + 0, kRequestMagic);
  EncodeFixed32(out + 4, header.command);
  EncodeFixed32(out + 8, header.parameter);
  EncodeFixed32(out + 16, header.lengthOrValue);
}

// The fields are filled in before the magic is compared, so after a false return they hold
// whatever the bytes contained and must not be used.
bool DecodeRequestHeader(const unsigned char* in, RequestHeader* header) {
  header->command = DecodeFixed32(in + 4);
  header->parameter = DecodeFixed32(in + 8);
  header->lengthOrValue = DecodeFixed32(in + 16);
  return DecodeFixed32(in) == kRequestMagic;
}

uint32_t ParseDeviceAddress(const std::string& address) {
  // The strict reading of the lists and the IP box, here too: whatever a
  // caller hands over, "127.1" or "10.0.0.051" never reaches some other
  // device than the one it looks like.
  uint32_t host = 0;
  if (!ParseDottedAddress(address, host)) return platform::kAddressNone;
  // Network byte order: the first number in the first byte in memory.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(host >> 24), static_cast<unsigned char>(host >> 16),
      static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
  uint32_t network;
  std::memcpy(&network, bytes, sizeof network);
  return network;
}

int SetDeviceNumber(const ExchangeContext& context, const std::u16string& deviceNumber) {
  // The loop below reads exactly ten units, so the length must be settled first; this also refuses
  // a bad number before any connection is made.
  if (deviceNumber.size() != kDeviceNumberUnits) return 1;
  // Zero-initialised because the loop fills only 20 of the 32 body bytes; the last 12 must go out
  // as zeros.
  unsigned char request[kRequestHeaderSize + kDeviceNumberBodySize] = {};
  EncodeRequestHeader({kCmdSetDeviceNumber, 0, kDeviceNumberBodySize}, request);
  for (int i = 0; i < kDeviceNumberUnits; ++i) {
    // Low byte first, as UTF-16LE: the digit '7' (0x0037) becomes 37 00.
    request[kRequestHeaderSize + 2 * i] = static_cast<unsigned char>(deviceNumber[i]);
    request[kRequestHeaderSize + 2 * i + 1] = static_cast<unsigned char>(deviceNumber[i] >> 8);
  }
  CTcpLink link(kSetDeviceNumberTimeoutMs, context.cancel, context.limits);
  if (!ConnectCommandService(link, context.address)) return Failed(link, -1);
  const int sent = link.SendAll(sizeof request, request);
  link.Close();
  // Failed is asked only when the count falls short, so a cancel that arrives after the last byte
  // went out still returns 0.
  return sent == static_cast<int>(sizeof request) ? 0 : Failed(link, -2);
}

int SendControlCommand(const ExchangeContext& context, uint32_t commandCode) {
  unsigned char request[kRequestHeaderSize];
  EncodeRequestHeader({commandCode, 0, 0}, request);
  CTcpLink link(kControlTimeoutMs, context.cancel, context.limits);
  if (!ConnectCommandService(link, context.address)) return Failed(link, -1);
  const int sent = link.SendAll(kRequestHeaderSize, request);
  link.Close();
  return sent == kRequestHeaderSize ? 0 : Failed(link, -2);
}

int ReadVersion(const ExchangeContext& context, unsigned char* versionBuffer) {
  unsigned char request[kRequestHeaderSize];
  EncodeRequestHeader({kCmdReadVersion, 0, 0}, request);
  CTcpLink link(kReadVersionTimeoutMs, context.cancel, context.limits);
  if (!ConnectCommandService(link, context.address)) return Failed(link, -1);
  // The failure codes differ between operations: -3 and -4 here, -2 and -3 in SetSpeakerMode.
  // Callers tell them apart by these values, so they cannot be unified on one side alone.
  return RequestReply(link, request, kRequestHeaderSize, versionBuffer, kVersionReplySize, -3, -4);
}

int SetSpeakerMode(const ExchangeContext& context, int32_t mode) {
  unsigned char request[kRequestHeaderSize];
  // The mode travels in the parameter word at offset 8, whereas SetRingDuration puts its seconds
  // in the length-or-value word at offset 16.
  EncodeRequestHeader({kCmdSetSpeakerMode, static_cast<uint32_t>(mode), 0}, request);
  CTcpLink link(kSpeakerModeTimeoutMs, context.cancel, context.limits);
  if (!ConnectCommandService(link, context.address)) return Failed(link, -1);
  unsigned char reply[4];
  if (const int rc = RequestReply(link, request, kRequestHeaderSize, reply, 4, -2, -3); rc != 0) {
    return rc;
  }
  // The cast restores the sign of the device's answer: reply bytes fe ff ff ff come back as -2.
  return static_cast<int32_t>(DecodeFixed32(reply));
}

int SetRingDuration(const ExchangeContext& context, int32_t seconds) {
  unsigned char request[kRequestHeaderSize];
  EncodeRequestHeader({kCmdSetRingDuration, 0, static_cast<uint32_t>(seconds)}, request);
  CTcpLink link(kRingDurationTimeoutMs, context.cancel, context.limits);
  if (!ConnectCommandService(link, context.address)) return Failed(link, -1);
  char reply[4];
  if (const int rc = RequestReply(link, request, kRequestHeaderSize, reply, 4, -3, -4); rc != 0) {
    return rc;
  }
  // The reply is four bare characters with no terminating zero, so it is compared by length and
  // not as a C string.
  if (std::memcmp(reply, "DOOK", 4) == 0) return 0;
  if (std::memcmp(reply, "FAIL", 4) == 0) return -5;
  return -3;
}

int SetDeviceNumber(const std::string& address, const std::u16string& deviceNumber) {
  return SetDeviceNumber(ContextFor(address), deviceNumber);
}

int SendControlCommand(const std::string& address, uint32_t commandCode) {
  return SendControlCommand(ContextFor(address), commandCode);
}

int ReadVersion(const std::string& address, unsigned char* versionBuffer) {
  return ReadVersion(ContextFor(address), versionBuffer);
}

int SetSpeakerMode(const std::string& address, int32_t mode) {
  return SetSpeakerMode(ContextFor(address), mode);
}

int SetRingDuration(const std::string& address, int32_t seconds) {
  return SetRingDuration(ContextFor(address), seconds);
}

int RestartHost(const ExchangeContext& context) {
  CTcpLink link(kRestartHostTimeoutMs, context.cancel, context.limits);
  const uint32_t address = ParseDeviceAddress(context.address);
  // This message goes to kFilePort, so ConnectCommandService does not fit; the || keeps Connect
  // from being called with kAddressNone.
  if (address == platform::kAddressNone || link.Connect(address, kFilePort) != 1) {
    return Failed(link, -1);
  }
  unsigned char message[kRestartMessageSize];
  // The file service's message has no magic or header, just two words: 5005 (0x138D) goes out as
  // 8d 13 00 00, followed by the confirmation value.
  EncodeFixed32(message, kRestartHostCommandWord);
  EncodeFixed32(message + 4, kRestartConfirmationValue);
  const int sent = link.SendAll(kRestartMessageSize, message);
  link.Close();
  return sent == kRestartMessageSize ? 0 : Failed(link, -2);
}

}  // namespace moravel
