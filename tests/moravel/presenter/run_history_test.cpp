// The 运行记录 view's texts: runs newest first with an unfinished one
// marked, an address asked for, and a device's log with its outcomes named
// as the grid names them.
#include "moravel/presenter/run_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moravel/link/utf8_text.h"

namespace moravel {
namespace {

TEST(RunHistoryTest, RunsNewestFirstAndAKilledOneUnfinished) {
  inventory::RunRecord done;
  done.id = 1;
  done.job = "version";
  done.program = "moravel-cli";
  done.user = "tech";
  done.started = "2026-12-18 09:00:00";
  done.ended = "2026-12-18 09:01:00";
  done.total = 4;
  done.counts.ok = 1;
  done.counts.failed = 1;
  done.counts.cancelled = 1;
  done.counts.skipped = 1;
  inventory::RunRecord killed = done;
  killed.id = 2;
  killed.job = "upgrade-ext";
  killed.argument = "/fw/app.bin";
  killed.ended.reset();
  killed.counts = {};
  const std::vector<TextRow> rows = RunRows({done, killed});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], TextRow({u"2", u"upgrade-ext", u"/fw/app.bin", u"moravel-cli", u"tech",
                              u"2026-12-18 09:00:00", u"未结束", u"4", u"0", u"0", u"0", u"0"}));
  // Failed and cancelled both count as failed, as the grid's 失败 takes both.
  EXPECT_EQ(rows[1], TextRow({u"1", u"version", u"", u"moravel-cli", u"tech", u"2026-12-18 09:00:00",
                              u"2026-12-18 09:01:00", u"4", u"1", u"2", u"0", u"1"}));
  EXPECT_EQ(RunColumnTitles().size(), rows[0].size());
}

TEST(RunHistoryTest, OnlyAnAddressIsAskedFor) {
  const struct {
    std::u16string typed;
    bool ok;
    std::uint32_t address;
  } cases[] = {{u" 10.0.0.7 ", true, 0x0A000007}, {u"", false, 0}, {u"10.0.0.0/24", false, 0},
               {u"host.example", false, 0}};
  for (const auto& c : cases) {
    std::uint32_t address = 0;
    std::u16string message;
    EXPECT_EQ(HistoryAddress(c.typed, address, message), c.ok) << ToUtf8(c.typed);
    if (c.ok) {
      EXPECT_EQ(address, c.address);
    } else {
      EXPECT_EQ(message, kBadHistoryAddressMessage);
    }
  }
}

TEST(RunHistoryTest, TheLogNamesOutcomesAsTheGridDoesAndShowsControlCharacters) {
  const std::vector<inventory::HistoryEntry> entries = {
      {"2026-12-18 09:00:00", 3, "version", "10.0.0.7", "ok", "V2.3"},
      {"2026-12-18 09:05:00", 4, "upgrade-ext", "10.0.0.7", "skipped", "已是版本 V2.3"},
      {"2026-12-18 09:06:00", 0, "", "10.0.0.7", "later-kind", "a\nb"}};
  const std::vector<TextRow> rows = HistoryRows(entries);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], TextRow({u"2026-12-18 09:00:00", u"3", u"version", u"成功", u"V2.3"}));
  EXPECT_EQ(rows[1][3], u"已跳过");
  EXPECT_EQ(rows[2][1], u"");            // no run
  EXPECT_EQ(rows[2][3], u"later-kind");  // an outcome this program does not know, as it is
  EXPECT_EQ(rows[2][4].find(u'\n'), std::u16string::npos);
}

}  // namespace
}  // namespace moravel
