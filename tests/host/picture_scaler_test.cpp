// The window's scaler: where the 4:3 rectangle sits, that sharp scaling
// keeps every row and column at every window size, and that the pixels are
// those of a plain floating-point reference of each method.
#include "platform/host/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/host/window_backend.h"
#include "tests/support/e2e/window_probe.h"

namespace {

// These tests follow a picture from its place in the window to its finished pixels. First come the
// rectangle and window sizes, then the taps, which say for every output pixel which source line it
// starts from and how much of the next one it mixes in. After that whole scales are compared with
// a reference picture, and partial redraws with whole scales. The scalers are reused across sizes
// and methods, so anything they keep from one call must not leak into the next.
TEST(FourByThree, IsTheLargestCentredRectangle) {
  // Sizes and offsets round down. In 700x900 the width limits: 700 * 3 / 4 = 525 rows, and (900 -
  // 525) / 2 = 187. In 1000x500 the height limits: 500 * 4 / 3 = 666 columns, and (1000 - 666) / 2
  // = 167. A 1x1 window has no room for a whole row, so the height is 0, and a zero or negative
  // side gives an empty rectangle.
  const std::vector<std::tuple<int, int, PixelRect>> cases = {
      {640, 480, {0, 0, 640, 480}},   {1920, 1080, {240, 0, 1440, 1080}},
      {700, 900, {0, 187, 700, 525}}, {1000, 500, {167, 0, 666, 500}},
      {1, 1, {0, 0, 1, 0}},           {0, 480, {0, 0, 0, 0}},
      {-5, 10, {0, 0, 0, 0}},         {100000, 3, {49998, 0, 4, 3}}};
  for (const auto& [w, h, want] : cases) {
    PixelRect got = four_by_three_in(w, h);
    EXPECT_EQ(got, want) << w << "x" << h << " gave " << got.x << "," << got.y << " " << got.width
                         << "x" << got.height;
  }
}

TEST(FirstWindow, TakesAboutEightyPercentOfTheDesktopAtFourByThree) {
  // The tighter side decides. For 1920x1080, 80% of the height is 864, which gives a width of
  // 1152; for 1280x1024 it is the width, 1024. For 1366x768, 614 rows come down to 612, so that
  // 816x612 is exactly 4:3. A desktop of unknown size, 0x0, gets 640x480.
  const std::vector<std::tuple<int, int, WindowSize>> cases = {
      {1920, 1080, {1152, 864}}, {1280, 1024, {1024, 768}}, {3840, 2160, {2304, 1728}},
      {1366, 768, {816, 612}},   {800, 600, {640, 480}},    {0, 0, {640, 480}}};
  for (const auto& [w, h, want] : cases) {
    WindowSize got = window_first_size(w, h);
    EXPECT_EQ(got, want) << w << "x" << h << " gave " << got.width << "x" << got.height;
  }
}

// Weight of source line `line` in output pixel `tap`.
double weight_of(const ScaleTap& tap, int line) {
  // The tap's weight is the share of the line after `first`, in units of SCALE_WEIGHT_ONE; `first`
  // gets the rest. A quarter of SCALE_WEIGHT_ONE means 0.75 and 0.25.
  double second = tap.weight / double(SCALE_WEIGHT_ONE);
  if (tap.first == line) return 1 - second;
  if (tap.first + 1 == line) return second;
  return 0;
}

TEST(SharpTaps, KeepEveryLineMostlyItsOwnSomewhereAtEverySize) {
  // Both pictures' widths and heights, to every window size a desktop has.
  for (int source : {640, 350, 320, 200}) {
    for (int target = 480; target <= 2160; ++target) {
      // Shrinking is left out: 480 pixels can't each belong mostly to one of 640 lines.
      if (target < source) continue;
      std::vector<ScaleTap> taps = scale_taps(source, target, ScaleMethod::SHARP);
      ASSERT_EQ(taps.size(), size_t(target));
      std::vector<double> best(size_t(source), 0);
      for (const ScaleTap& t : taps) {
        ASSERT_GE(t.first, 0);
        // A tap may start on the last line only with weight 0, because any other weight would read
        // the line after it.
        ASSERT_LT(t.first + (t.weight != 0 ? 1 : 0), source) << source << "->" << target;
        for (int line : {t.first, t.first + 1}) {
          if (line < source) best[size_t(line)] = std::max(best[size_t(line)], weight_of(t, line));
        }
      }
      for (int line = 0; line < source; ++line) {
        // At least one output pixel must take half or more of its colour from this line, or a
        // one-pixel stroke there would fade.
        ASSERT_GE(best[size_t(line)], 0.5) << "line " << line << " of " << source << "->" << target;
      }
    }
  }
}

TEST(SharpTaps, AreCleanCopiesAtWholeMultiplesAndBlendOnlyAtEdges) {
  for (auto [source, target] : {std::pair{320, 960}, std::pair{200, 600}, std::pair{640, 640}}) {
    for (const ScaleTap& t : scale_taps(source, target, ScaleMethod::SHARP)) {
      EXPECT_EQ(t.weight, 0u) << source << "->" << target;
    }
  }
  // 350 rows into 480: sharp blends only where two rows meet, plain
  // bilinear nearly everywhere; both walk down the rows in order.
  auto blends = [](const std::vector<ScaleTap>& taps) {
    // Counts the taps that mix two lines; the comparison adds 1 for each nonzero weight.
    int n = 0;
    for (size_t i = 0; i < taps.size(); ++i) {
      n += taps[i].weight != 0;
      if (i > 0) {
        EXPECT_LE(taps[i - 1].first, taps[i].first) << i;
      }
    }
    return n;
  };
  int sharp = blends(scale_taps(350, 480, ScaleMethod::SHARP));
  int smooth = blends(scale_taps(350, 480, ScaleMethod::SMOOTH));
  // Sharp must blend in fewer than 60% of the places smooth does, written in whole numbers:
  // against 400 smooth blends, 239 sharp ones pass and 240 fail.
  EXPECT_LT(sharp * 10, smooth * 6) << sharp << " against " << smooth;
  EXPECT_EQ(blends(scale_taps(350, 480, ScaleMethod::NEAREST)), 0);
}

// A picture with every kind of edge: one-pixel strokes, gradients, noise.
RgbImage test_picture(int width, int height) {
  RgbImage p;
  p.width = width;
  p.height = height;
  p.rgb.resize(size_t(width) * size_t(height) * 3);
  // The fixed seed makes the noise the same on every call, so a failure can be repeated. The
  // arithmetic is unsigned and may wrap.
  unsigned seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* px = &p.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      px[0] = (x % 7 == 0 || y % 5 == 0) ? 255 : 0;
      px[1] = uint8_t(x * 255 / width);
      // The top byte is used because the low bits of such a generator repeat after a short cycle.
      px[2] = uint8_t(seed >> 24);
    }
  }
  return p;
}

std::vector<uint32_t> as_pixels(const RgbImage& image) {
  std::vector<uint32_t> out;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) out.push_back(image.at(x, y));
  }
  return out;
}

ExpectedScale expected(ScaleMethod m) {
  return m == ScaleMethod::SHARP     ? ExpectedScale::SHARP
         : m == ScaleMethod::NEAREST ? ExpectedScale::NEAREST
                                     : ExpectedScale::SMOOTH;
}

int largest_channel_error(uint32_t a, uint32_t b) {
  int worst = 0;
  // The top byte is not compared here; the caller checks it separately.
  for (int shift : {16, 8, 0}) {
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return worst;
}

TEST(PictureScaler, MatchesTheReferenceOfEachMethodIntoAPitchedTarget) {
  // The top byte is nonzero while a scaled pixel's must be 0, so this value can't be mistaken for
  // output.
  constexpr uint32_t UNTOUCHED = 0xAB000000;
  PictureScaler scaler;  // one scaler for all: sizes and methods change under it
  for (auto [sw, sh] : {std::pair{640, 350}, std::pair{320, 200}}) {
    RgbImage source = test_picture(sw, sh);
    std::vector<uint32_t> pixels = as_pixels(source);
    for (ScaleMethod method : {ScaleMethod::SHARP, ScaleMethod::NEAREST, ScaleMethod::SMOOTH}) {
      for (auto [tw, th] : {std::pair{640, 480}, std::pair{1152, 864}, std::pair{700, 525}}) {
        // The pitch counts pixels, and the three spare columns must survive every scale.
        const int pitch = tw + 3;
        std::vector<uint32_t> target(size_t(pitch) * size_t(th), UNTOUCHED);
        scaler.scale(pixels.data(), sw, sh, target.data(), tw, th, pitch, method);
        RgbImage want = expected_window(source, tw, th, expected(method));
        int worst = 0;
        for (int y = 0; y < th; ++y) {
          for (int x = 0; x < pitch; ++x) {
            uint32_t got = target[size_t(y) * size_t(pitch) + size_t(x)];
            if (x >= tw) {
              ASSERT_EQ(got, UNTOUCHED) << "wrote past the row at " << x << "," << y;
              continue;
            }
            // This also proves that the pixel was written at all.
            ASSERT_EQ(got >> 24, 0u);
            worst = std::max(worst, largest_channel_error(got, want.at(x, y)));
          }
        }
        // Weights in 256ths, two passes: two levels off at most.
        EXPECT_LE(worst, 2) << sw << "x" << sh << " -> " << tw << "x" << th << " method "
                            << int(method);
      }
    }
  }
}

// A window redraws only what a change reaches: after any change, scaling
// the reached area over the old picture must give the new picture's whole
// scale exactly, whatever the method, size and place of the change.
TEST(PictureScaler, RedrawsWhatAChangeReachesAsAWholeScaleWould) {
  struct Change {
    const char* name;
    PixelRect rect;  // in the source; width or height -1 means "to the edge"
  };
  const std::vector<Change> changes = {
      {"top-left pixel", {0, 0, 1, 1}},    {"bottom-right pixel", {-1, -1, 1, 1}},
      {"middle block", {100, 60, 37, 23}}, {"one whole column", {7, 0, 1, -1}},
      {"one whole row", {0, 11, -1, 1}},   {"pixel beside a blend", {1, 1, 1, 1}},
  };
  PictureScaler area_scaler, whole_scaler;
  for (auto [sw, sh] : {std::pair{320, 200}, std::pair{640, 350}}) {
    std::vector<uint32_t> before = as_pixels(test_picture(sw, sh));
    for (ScaleMethod method : {ScaleMethod::SHARP, ScaleMethod::NEAREST, ScaleMethod::SMOOTH}) {
      for (auto [tw, th] : {std::pair{1152, 864}, std::pair{700, 525}, std::pair{640, 480}}) {
        for (const Change& change : changes) {
          PixelRect r = change.rect;
          // A negative x or y puts the change against the far edge: at 320x200 the bottom-right
          // pixel becomes (319, 199). This comes before the sizes are filled in, since those need
          // the final x and y.
          if (r.x < 0) r.x = sw - r.width;
          if (r.y < 0) r.y = sh - r.height;
          if (r.width < 0) r.width = sw - r.x;
          if (r.height < 0) r.height = sh - r.y;
          std::vector<uint32_t> after = before;
          // The XOR value has bits in all three channels, so every pixel in the rectangle is sure
          // to differ in each of them.
          for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
              after[size_t(y) * size_t(sw) + size_t(x)] ^= 0x5A3C96;

          const int pitch = tw + 2;
          std::vector<uint32_t> shown(size_t(pitch) * size_t(th), 0xAB000000);
          // Both targets start out equal, spare columns included, so comparing them whole also
          // catches a write past a row.
          std::vector<uint32_t> want = shown;
          area_scaler.scale(before.data(), sw, sh, shown.data(), tw, th, pitch, method);
          // `shown` still holds the old picture's scale here, and only `area` is drawn again from
          // the new one. An area too small by a single blended pixel leaves an old colour behind.
          PixelRect area = area_scaler.reached_by(r, sw, sh, tw, th, method);
          area_scaler.scale_area(after.data(), sw, sh, shown.data(), tw, th, pitch, method, area);
          whole_scaler.scale(after.data(), sw, sh, want.data(), tw, th, pitch, method);
          ASSERT_EQ(shown, want) << change.name << ", " << sw << "x" << sh << " -> " << tw << "x"
                                 << th << " method " << int(method);
          // Returning the whole window would pass the comparison above, so the area must also stay
          // under a quarter of it.
          EXPECT_LT(int64_t(area.width) * area.height, int64_t(tw) * th / 4)
              << change.name << ": a small change redraws the whole window";
        }
      }
    }
  }
}

TEST(PictureScaler, LeavesTheTargetAloneForEmptySizes) {
  PictureScaler scaler;
  uint32_t source = 0xFFFFFF, target = 7;
  scaler.scale(&source, 0, 1, &target, 1, 1, 1, ScaleMethod::SHARP);
  scaler.scale(&source, 1, 1, &target, 0, 1, 1, ScaleMethod::SHARP);
  EXPECT_EQ(target, 7u);
  scaler.scale(&source, 1, 1, &target, 1, 1, 1, ScaleMethod::SHARP);
  EXPECT_EQ(target, 0xFFFFFFu);
}

}  // namespace
