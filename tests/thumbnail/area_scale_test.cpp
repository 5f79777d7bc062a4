// Scaling by area: what each target pixel covers of the source, exactly.
#include "programs/thumbnail/area_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// v must stay within 0 to 255, or it would spill into the next channel.
uint32_t grey(uint32_t v) { return v << 16 | v << 8 | v; }

// Each target pixel weighs source pixels by the share it covers. Three into two: each covers one
// and a half, so the first is (0 + 90 / 2) / 1.5 = 30 and the second (90 / 2 + 180) / 1.5 = 150.
// Halves round up, which is also why 0xFF averaged with 0 gives 0x80.
TEST(AreaScale, EachTargetPixelIsTheAverageOfWhatItCovers) {
  const struct {
    const char* name;
    std::vector<uint32_t> source;
    int sw, sh, tw, th;
    std::vector<uint32_t> want;
  } cases[] = {
      {"halved across: pairs averaged",
       {grey(0), grey(100), grey(200), grey(255)},
       4,
       1,
       2,
       1,
       {grey(50), grey(228)}},  // 227.5 rounds up
      {"halved both ways", {grey(10), grey(20), grey(30), grey(40)}, 2, 2, 1, 1, {grey(25)}},
      {"three into two: the middle pixel shared",
       {grey(0), grey(90), grey(180)},
       3,
       1,
       2,
       1,
       {grey(30), grey(150)}},
      {"doubled: each pixel twice, nothing blended",
       {grey(7), grey(200)},
       2,
       1,
       4,
       1,
       {grey(7), grey(7), grey(200), grey(200)}},
      {"two into three: one blended pixel at the boundary",
       {grey(0), grey(90)},
       2,
       1,
       3,
       1,
       {grey(0), grey(45), grey(90)}},
      {"channels apart", {0xFF0000, 0x0000FF}, 2, 1, 1, 1, {0x800080}},
      {"same size is the picture itself",
       {0x123456, 0xABCDEF, 0x010203, 0xFFFFFF},
       2,
       2,
       2,
       2,
       {0x123456, 0xABCDEF, 0x010203, 0xFFFFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(area_scale(c.source, c.sw, c.sh, c.tw, c.th), c.want);
  }
}

// A one-pixel checkerboard reduced by a factor that is not whole comes out
// an even grey: no source pixel is skipped and none counted twice.
TEST(AreaScale, AFinePatternReducedDoesNotAlias) {
  // Each target pixel covers 2.5 source pixels across and about 2.08 down, so black and white
  // rarely balance exactly; the tolerance of 12 allows for that.
  const int sw = 320, sh = 200, tw = 128, th = 96;
  std::vector<uint32_t> board;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) board.push_back((x + y) % 2 ? 0xFFFFFF : 0);
  for (uint32_t p : area_scale(board, sw, sh, tw, th)) {
    const int level = static_cast<int>(p & 0xFF);
    EXPECT_NEAR(level, 128, 12);
    EXPECT_EQ(p, grey(static_cast<uint32_t>(level)));
  }
}

TEST(AreaScale, ThumbnailsHaveTheShapeOfTheScreen) {
  const struct {
    // The height is three quarters of the width, rounded to nearest with halves up: 2 gives 1.5
    // and so 2, 3 gives 2.25 and so 2. A width of 1 still gets a height of 1, not 0.
    int longest, width, height;
  } cases[] = {{128, 128, 96}, {256, 256, 192}, {100, 100, 75}, {1, 1, 1}, {2, 2, 2}, {3, 3, 2}};
  for (const auto& c : cases) {
    ThumbnailSize s = four_by_three(c.longest);
    EXPECT_EQ(s.width, c.width) << c.longest;
    EXPECT_EQ(s.height, c.height) << c.longest;
  }
}

}  // namespace
