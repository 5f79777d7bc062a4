// What a window redraws: the smallest rectangle around every pixel that
// differs from the picture it drew last.
#include "platform/host/picture_changes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One PictureChanges is handed a series of small pictures, and each answer is checked as a
// rectangle of x, y, width and height. Every take is measured against the take before it, so the
// steps in a test build on each other and can't be reordered.
constexpr int W = 16, H = 10;

TEST(PictureChanges, AreTheBoxAroundWhatDiffersFromTheLastPicture) {
  std::vector<uint32_t> picture(W * H, 0x102030);
  PictureChanges changes;
  EXPECT_EQ(changes.take(picture.data(), W, H), (PixelRect{0, 0, W, H})) << "first picture";
  EXPECT_EQ(changes.take(picture.data(), W, H), PixelRect{}) << "the same again";

  picture[3 * W + 5] = 0xFFFFFF;
  EXPECT_EQ(changes.take(picture.data(), W, H), (PixelRect{5, 3, 1, 1}));
  picture[1 * W + 14] = 0;
  picture[8 * W + 2] = 0;
  // The changes at (14, 1) and (2, 8) span columns 2 to 14 and rows 1 to 8, so 13 by 8.
  EXPECT_EQ(changes.take(picture.data(), W, H), (PixelRect{2, 1, 13, 8})) << "two far apart";
  picture[0] = 1;
  picture[W * H - 1] = 1;
  EXPECT_EQ(changes.take(picture.data(), W, H), (PixelRect{0, 0, W, H})) << "both corners";
  // A change back is a change too.
  picture[W * H - 1] = 0x102030;
  EXPECT_EQ(changes.take(picture.data(), W, H), (PixelRect{W - 1, H - 1, 1, 1}));
}

TEST(PictureChanges, AreTheWholePictureAfterANewSizeOrAForget) {
  std::vector<uint32_t> picture(W * H, 7);
  PictureChanges changes;
  changes.take(picture.data(), W, H);
  // All pixels are 7, so only the new width can make this a full redraw.
  EXPECT_EQ(changes.take(picture.data(), W / 2, H), (PixelRect{0, 0, W / 2, H}));
  changes.forget();
  EXPECT_EQ(changes.take(picture.data(), W / 2, H), (PixelRect{0, 0, W / 2, H}));
  EXPECT_EQ(changes.take(picture.data(), 0, H), PixelRect{}) << "nothing to show";
}

}  // namespace
