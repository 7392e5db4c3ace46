// The minimum-rate judgement and the speed line, on times given by the test.
#include "moravel/link/rate_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moravel/link/transfer_speed.h"

namespace moravel {
namespace {

using Clock = RateMeter::Clock;
using std::chrono::milliseconds;

struct Move {
  int atMs;
  int64_t bytes;
};

struct RateCase {
  const char* name;
  int64_t minRate;
  int windowMs;
  std::vector<Move> moves;
  int askAtMs;
  bool tooSlow;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RateMeterTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateMeterTest, JudgesTheLastWindow) {
  const RateCase& c = GetParam();
  RateMeter meter(c.minRate, c.windowMs);
  const Clock::time_point start{};
  meter.Start(start);
  for (const Move& move : c.moves) meter.Add(move.bytes, start + milliseconds(move.atMs));
  EXPECT_EQ(meter.TooSlow(start + milliseconds(c.askAtMs)), c.tooSlow);
}

// A byte every 400 ms: what held a download for hours.
std::vector<Move> Trickle(int untilMs) {
  std::vector<Move> moves;
  for (int at = 400; at <= untilMs; at += 400) moves.push_back({at, 1});
  return moves;
}

// Fast for the first minute, then nothing.
std::vector<Move> FastThenStill() {
  std::vector<Move> moves;
  for (int at = 100; at <= 60000; at += 100) moves.push_back({at, 100000});
  return moves;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RateMeterTest,
    ::testing::Values(
        RateCase{"TrickleIsTooSlowOnceAWindowHasPassed", 1024, 60000, Trickle(61000), 60000, true},
        RateCase{"TrickleIsNotJudgedBeforeAWholeWindow", 1024, 60000, Trickle(59000), 59999, false},
        RateCase{"ExactlyTheRateIsEnough", 1024, 60000, {{30000, 1024 * 60}}, 60000, false},
        RateCase{"OneByteShortOfTheRateIsTooSlow", 1024, 60000, {{30000, 1024 * 60 - 1}}, 60000, true},
        RateCase{"RateZeroIsOff", 0, 60000, {}, 600000, false},
        // The window slides: 30 s after the flow stopped, the last 60 s
        // still hold half a minute of it.
        RateCase{"StillnessAfterAFastStartWaitsForTheWindowToSlide", 1024, 60000, FastThenStill(),
                 90000, false},
        RateCase{"StillnessForAWholeWindowIsTooSlowWhereverItFalls", 1024, 60000, FastThenStill(),
                 120100, true},
        RateCase{"ShortWindowForTests", 1000, 1000, {{200, 300}, {700, 300}}, 1100, true}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(RateMeterTest, ManyMovesKeepFewSamplesAndTheVerdict) {
  RateMeter meter(1024, 60000);
  const Clock::time_point start{};
  meter.Start(start);
  // A million small moves in 100 s at 10 KB/s: never too slow.
  for (int i = 1; i <= 1000000; ++i) {
    const auto at = start + std::chrono::microseconds(100 * i);
    meter.Add(1, at);
    if (i % 1000 == 0) ASSERT_FALSE(meter.TooSlow(at)) << i;
  }
}

TEST(RateMeterTest, NextCheckIsTheEndOfTheFirstWindowThenSoon) {
  RateMeter meter(1024, 60000);
  const Clock::time_point start{};
  EXPECT_EQ(meter.NextCheck(start), Clock::time_point::max()) << "not started";
  meter.Start(start);
  EXPECT_EQ(meter.NextCheck(start + milliseconds(10)), start + milliseconds(60000));
  const auto later = start + milliseconds(70000);
  EXPECT_GT(meter.NextCheck(later), later);
  EXPECT_LE(meter.NextCheck(later), later + milliseconds(1000));
}

struct SpeedCase {
  int64_t bytes;
  int64_t micros;
  const char* text;
};

TEST(TransferSpeedTest, ReadableFigures) {
  const SpeedCase cases[] = {
      // The line that read "net speed.4000264.000k byte/s".
      {4000264, 1000, "速度 3.7 GB/s"},
      {4089446, 1000000, "速度 3.9 MB/s"},
      {900, 1000000, "速度 900 B/s"},
      {1536, 1000000, "速度 1.5 KB/s"},
      {102400, 1000000, "速度 100 KB/s"},
      {1048575, 1000000, "速度 1.0 MB/s"},  // 1023.999 KB/s is shown in the next unit
      {12345, 0, ""},                       // no time measured: no figure
  };
  for (const SpeedCase& c : cases) {
    EXPECT_EQ(FormatTransferSpeed(c.bytes, std::chrono::microseconds(c.micros)), c.text)
        << c.bytes << " bytes in " << c.micros << " us";
  }
}

}  // namespace
}  // namespace moravel
