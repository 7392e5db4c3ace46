// moravel-devsim: runs a stand-in device, or a fleet of them, until SIGINT
// or SIGTERM.
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "common/platform/console.h"
#include "common/platform/file_open.h"
#include "moravel/devsim/device_simulator.h"
#include "moravel/link/utf8_text.h"

namespace {

// Printed with fputs, not as a printf format, so the "%i", "%a" and "%%" in it reach the user as
// written.
constexpr const char* kUsage =
    "usage: moravel-devsim --listen ADDRS --root DIR [options]\n"
    "\n"
    "A stand-in intercom device: the command service on TCP 34918 and the file\n"
    "service on TCP 8765 of each address. ADDRS is one address, or a list of\n"
    "addresses, ranges (A.B.C.D-A.B.C.E or A.B.C.D-E) and subnets (A.B.C.D/NN)\n"
    "separated by commas: each address is a device of its own, all served by this\n"
    "one process. Files live under DIR only: a device path such as\n"
    "\\UserDev\\test.xml is DIR/UserDev/test.xml (in a fleet DIR/ADDR/UserDev/...);\n"
    "what the command service is sent lands in command/ there (test.xml, Image.dd,\n"
    "update.rar). One line per request on standard output (in a fleet led by the\n"
    "device's address). Ends on Ctrl+C (SIGINT) or SIGTERM.\n"
    "\n"
    "options:\n"
    "  --version TEXT           version text answered to a version request\n"
    "                           (default \"devsim 1.0\", at most 32 characters);\n"
    "                           %i is the device's number in ADDRS (from 1), %a its\n"
    "                           address, %% a %\n"
    "  --reply-delay MS         send every answer (version, speaker, ring, package\n"
    "                           reply, download) MS milliseconds late\n"
    "  --upgrade-restart SECONDS  after taking an image or a package, refuse\n"
    "                           connections for SECONDS, as a restarting device\n"
    "  --upgraded-version TEXT  the version text after such a restart (the forms of\n"
    "                           --version; default: unchanged)\n"
    "  --idle-timeout SECONDS   close a connection idle that long (default 30)\n"
    "  --speaker-reply N        value answered to a speaker-mode request (default 1)\n"
    "  --ring-reply DOOK|FAIL   answer to a ring-duration request (default DOOK)\n"
    "faults (every device, or only those of --faulty):\n"
    "  --faulty ADDRS           the devices the faults below apply to (the forms\n"
    "                           of --listen, each of them served)\n"
    "  --refuse-port PORT       do not open 34918 or 8765 (connections are refused)\n"
    "  --never-answer           accept connections, then neither read nor answer\n"
    "  --close-before-reply     read each request, close without answering\n"
    "  --short-reply            answer all but the last byte, then close\n"
    "  --close-download-after N send N bytes of a download's content, then close\n"
    "  --trickle MS             send every answer and download one byte at a time,\n"
    "                           MS milliseconds apart\n"
    "  --help                   this text\n";

// Command-line errors end here with exit code 2, which tells them apart from the 1 of a failed
// start. The message goes through "%s", so a percent sign in a user's argument is printed and not
// interpreted.
int Fail(const std::string& message) {
  std::fprintf(stderr, "moravel-devsim: %s\n(see moravel-devsim --help)\n", message.c_str());
  return 2;
}

// Seconds with up to three decimals, as milliseconds.
bool ParseSeconds(const char* text, long long high, long long* ms) {
  // strtod sets errno on a range error but never clears it, so an old value would reject good
  // input.
  errno = 0;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // end == text means no number was read, and anything left after the number is refused, as in
  // "5s". Writing the test as !(seconds >= 0) also refuses NaN, for which >= is false. The limit
  // is checked before the cast below, so the milliseconds fit; adding 0.5 rounds them, so 1.2346
  // becomes 1235.
  if (errno != 0 || end == text || *end != '\0' || !(seconds >= 0) || seconds > high) return false;
  *ms = static_cast<long long>(seconds * 1000 + 0.5);
  return true;
}

// Takes a decimal number between low and high, both included, and writes value only on success.
bool ParseInteger(const char* text, long long low, long long high, long long* value) {
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  // Base 10 stops at the x of "0x10", which leaves text behind and fails; a number too big for
  // long long fails through errno.
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Device texts are UTF-16; the command line is UTF-8.
bool ParseUtf16(std::string_view text, std::u16string* out) {
  // Ill-formed UTF-8 yields no value, and out then keeps its earlier text.
  auto decoded = moravel::FromUtf8Strict(text);
  if (!decoded) return false;
  *out = std::move(*decoded);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  moravel::devsim::DeviceSimulatorOptions options;
  // Options are read left to right and overwrite their field, so a repeated option counts with its
  // last value. The first bad one ends the program.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Every option whose branch below reads argv[++i] must be listed here. An option left out
    // would, as the last argument, read the null pointer at argv[argc].
    const bool takesValue = arg == "--listen" || arg == "--root" || arg == "--version" ||
                            arg == "--speaker-reply" || arg == "--ring-reply" ||
                            arg == "--refuse-port" || arg == "--close-download-after" ||
                            arg == "--reply-delay" || arg == "--upgrade-restart" ||
                            arg == "--upgraded-version" || arg == "--idle-timeout" ||
                            arg == "--faulty" || arg == "--trickle";
    if (takesValue && i + 1 >= argc) return Fail(std::string(arg) + " needs a value");
    long long number = 0;
    if (arg == "--listen") {
      options.listenAddress = argv[++i];
    } else if (arg == "--root") {
      options.root = common::PathFromUtf8(argv[++i]);
    } else if (arg == "--version") {
      // The length is not checked here, since "%i" and "%a" can still lengthen or shorten the
      // text; BuildFleet measures the expanded one.
      if (!ParseUtf16(argv[++i], &options.version)) return Fail("--version takes UTF-8 text");
    } else if (arg == "--upgraded-version") {
      // Empty is refused because in the options it means that the version stays the same.
      if (!ParseUtf16(argv[++i], &options.upgradedVersion) || options.upgradedVersion.empty()) {
        return Fail("--upgraded-version takes UTF-8 text");
      }
    } else if (arg == "--reply-delay") {
      if (!ParseInteger(argv[++i], 0, 600000, &number)) {
        return Fail("--reply-delay takes milliseconds, 0 to 600000");
      }
      options.replyDelayMs = static_cast<int>(number);
    } else if (arg == "--upgrade-restart") {
      if (!ParseSeconds(argv[++i], 86400, &number)) {
        return Fail("--upgrade-restart takes seconds, 0 to 86400");
      }
      // The highest value, 86400 seconds, is 86400000 milliseconds and fits an int.
      options.upgradeRestartMs = static_cast<int>(number);
    } else if (arg == "--idle-timeout") {
      // The zero test is made on the rounded milliseconds, so 0.0004 is refused too: 0.4 plus 0.5
      // truncates to 0.
      if (!ParseSeconds(argv[++i], 86400, &number) || number == 0) {
        return Fail("--idle-timeout takes seconds, more than 0 and at most 86400");
      }
      options.idleTimeoutMs = static_cast<int>(number);
    } else if (arg == "--faulty") {
      options.faulty = argv[++i];
    } else if (arg == "--speaker-reply") {
      // The range check makes the cast to int32_t below lossless.
      if (!ParseInteger(argv[++i], INT32_MIN, INT32_MAX, &number)) {
        return Fail("--speaker-reply takes a 32-bit integer");
      }
      options.speakerReply = static_cast<int32_t>(number);
    } else if (arg == "--ring-reply") {
      options.ringReply = argv[++i];
      if (options.ringReply != "DOOK" && options.ringReply != "FAIL") {
        return Fail("--ring-reply takes DOOK or FAIL");
      }
    } else if (arg == "--refuse-port") {
      if (!ParseInteger(argv[++i], 0, 65535, &number) || (number != 34918 && number != 8765)) {
        return Fail("--refuse-port takes 34918 or 8765");
      }
      options.refusePort = static_cast<uint16_t>(number);
    } else if (arg == "--close-download-after") {
      // 0 is a real setting, a close before the first content byte; a device without this fault
      // holds -1.
      if (!ParseInteger(argv[++i], 0, INT32_MAX, &number)) {
        return Fail("--close-download-after takes a byte count of 0 or more");
      }
      options.closeDownloadAfter = number;
    } else if (arg == "--trickle") {
      // The lowest value is 1 because MoveSend takes 0 as no trickling.
      if (!ParseInteger(argv[++i], 1, 600000, &number)) {
        return Fail("--trickle takes milliseconds, 1 to 600000");
      }
      options.trickleMs = static_cast<int>(number);
    } else if (arg == "--never-answer") {
      options.neverAnswer = true;
    } else if (arg == "--close-before-reply") {
      options.closeBeforeReply = true;
    } else if (arg == "--short-reply") {
      options.shortReply = true;
    } else {
      return Fail("unknown option " + std::string(arg));
    }
  }
  // Checked after the loop so that the two may stand anywhere among the options; an empty address
  // text counts as missing.
  if (options.listenAddress.empty()) return Fail("--listen ADDRS is required");
  if (options.root.empty()) return Fail("--root DIR is required");

#ifdef _WIN32
  // Ctrl+C and Ctrl+Break are counted by the console handler, which Windows
  // runs on a thread of its own; the main thread looks at the count.
  common::InstallInterruptHandler(/*endAt=*/0);
#else
  // Block the stop signals before any thread exists, so that every thread
  // inherits the mask and only sigwait() below ever sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

  moravel::devsim::DeviceSimulator device(options);
  std::string error;
  if (!device.Start(&error)) {
    std::fprintf(stderr, "moravel-devsim: %s\n", error.c_str());
    return 1;
  }
  // The line that announces the ports is printed only after Start has succeeded, so a reader can
  // take it as the sign to connect.
  const std::size_t devices = device.DeviceCount();
  if (devices == 1) {
    std::printf("moravel-devsim listening on %s (command 34918, file 8765), root %s\n",
                options.listenAddress.c_str(), common::Utf8FromPath(options.root).c_str());
  } else {
    std::printf("moravel-devsim listening on %zu devices %s (command 34918, file 8765), root %s\n",
                devices, options.listenAddress.c_str(), common::Utf8FromPath(options.root).c_str());
  }
  // Standard output to a pipe or file is usually block-buffered; without the flush the line could
  // stay unseen until the program ends.
  std::fflush(stdout);
#ifdef _WIN32
  while (!common::StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  device.Stop();
  std::printf("moravel-devsim stopped (Ctrl+C)\n");
#else
  int signal = 0;
  // A stop signal that arrived during Start stayed pending while blocked, so sigwait returns at
  // once for it.
  sigwait(&stopSignals, &signal);
  device.Stop();
  std::printf("moravel-devsim stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
#endif
  return 0;
}
