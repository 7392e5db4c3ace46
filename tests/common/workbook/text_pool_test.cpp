#include "common/workbook/text_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace workbook {
namespace {

std::u16string Text(std::size_t length, char16_t seed) {
  std::u16string text(length, u'a');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(seed + i % 50);
  return text;
}

// Texts of lengths around the block size, added one after another: every
// one reads back whole, and a view taken early still holds its text after
// everything later was added (blocks never move).
TEST(TextPoolTest, ViewsSurviveLaterAddsAcrossBlockEdges) {
  constexpr std::size_t kBlock = TextPool::kBlockUnits;
  const std::vector<std::size_t> lengths = {1,         7,         kBlock - 8, 8,  kBlock,     1,
                                            kBlock + 1, 3 * kBlock, 2,         30, 5 * kBlock - 1, kBlock - 1,
                                            32767,     0,         1};
  TextPool pool;
  std::vector<TextRef> refs;
  std::vector<std::u16string_view> early;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    refs.push_back(pool.Add(Text(lengths[i], static_cast<char16_t>(u'A' + i))));
    early.push_back(pool.View(refs.back()));
  }
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    SCOPED_TRACE(i);
    const std::u16string expected = Text(lengths[i], static_cast<char16_t>(u'A' + i));
    EXPECT_EQ(pool.View(refs[i]), expected);
    EXPECT_EQ(early[i], expected);
    EXPECT_EQ(early[i].data(), pool.View(refs[i]).data());
  }
}

// A copy is the same texts under the same TextRefs, and independent of the
// original; Truncate drops what came after its mark and the pool goes on
// from there.
TEST(TextPoolTest, CopyKeepsRefsAndTruncateGoesBackToItsMark) {
  TextPool pool;
  const TextRef kept = pool.Add(u"kept");
  const TextRef big = pool.Add(Text(3 * TextPool::kBlockUnits + 5, u'x'));
  const std::uint64_t mark = pool.End();
  const TextRef later = pool.Add(Text(2 * TextPool::kBlockUnits, u'y'));

  TextPool copy(pool);
  pool.Truncate(mark);
  const TextRef again = pool.Add(u"again");
  EXPECT_EQ(pool.View(kept), u"kept");
  EXPECT_EQ(pool.View(big), Text(3 * TextPool::kBlockUnits + 5, u'x'));
  EXPECT_EQ(pool.View(again), u"again");
  EXPECT_EQ(copy.View(later), Text(2 * TextPool::kBlockUnits, u'y'));
  EXPECT_EQ(copy.View(kept), u"kept");
  EXPECT_NE(copy.View(kept).data(), pool.View(kept).data());

  pool.Clear();
  EXPECT_EQ(pool.BytesHeld(), 0u);
  EXPECT_EQ(pool.View(pool.Add(u"fresh")), u"fresh");
  EXPECT_EQ(copy.View(big), Text(3 * TextPool::kBlockUnits + 5, u'x'));
}

}  // namespace
}  // namespace workbook
