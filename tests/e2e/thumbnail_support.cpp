/*
 * Builds the expected side of a thumbnail test by running the real viewer on the film, then
 * compares the thumbnail with it pixel by pixel. The dumped screen from viewer_first_picture goes
 * to thumbnail_matches, which scales it down itself, so the shot must be passed at full size.
 */
#include "tests/e2e/thumbnail_support.h"

#include <gtest/gtest.h>

#include "programs/thumbnail/area_scale.h"

std::vector<uint32_t> pixels_of(const RgbImage& image) {
  std::vector<uint32_t> out;
  // Pixel (x, y) lands at y * width + x: in a 320-wide image, (5, 2) is entry 645.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) out.push_back(image.at(x, y));
  return out;
}

bool viewer_first_picture(const std::string& film, RgbImage& shot, std::string& why) {
  TempFolder dir;
  write_file(dir.path("FILM.ZM"), film);
  // The converters bring a copy up to date, as the user would before playing.
  const char version = film.empty() ? 0 : film[0];
  // The film's first byte picks the chain: 1 needs both converters in this order, 2 only the
  // second, and anything else, an empty film included, goes to the viewer unconverted.
  const std::vector<std::string> steps = version == 1
                                             ? std::vector<std::string>{"zmconv12", "zm-conv"}
                                         : version == 2 ? std::vector<std::string>{"zm-conv"}
                                                        : std::vector<std::string>{};
  for (const std::string& step : steps) {
    RunResult r = run_program(built_program(step), {"--display=none", "FILM.ZM"}, dir.path(""));
    if (r.status != 0) {
      why = step + " failed: " + r.err;
      return false;
    }
  }
  write_file(dir.path("play.txt"),
             "wait " + std::to_string(DURING_FIRST_PICTURE_MS) + "\ndump-png shot.png\nquit\n");
  RunResult r = run_program(built_program("zmview"),
                            {"--display=none", "--clock=sim", "--script=play.txt", "FILM"},
                            dir.path(""), {"XDG_CONFIG_HOME=" + dir.path("cfg")});
  // The dump is read only after a clean exit, so a failed run leaves `shot` untouched.
  if (r.status != 0 || !read_png(dir.path("shot.png"), shot)) {
    why = "the viewer did not dump its screen: " + r.err;
    return false;
  }
  // A readable dump alone does not prove the film was up, so the width is checked too; `shot` is
  // already filled when this fails.
  if (shot.width != 320) {
    why = "the viewer was not playing the film";
    return false;
  }
  return true;
}

::testing::AssertionResult thumbnail_matches(const RgbImage& thumbnail, const RgbImage& shot,
                                             int size) {
  ThumbnailSize shape = four_by_three(size);
  // This must come before the pixel loop, which indexes `got` by the length of `want`.
  if (thumbnail.width != shape.width || thumbnail.height != shape.height)
    return ::testing::AssertionFailure()
           << "thumbnail of " << thumbnail.width << " x " << thumbnail.height << ", not "
           << shape.width << " x " << shape.height;
  std::vector<uint32_t> want =
      area_scale(pixels_of(shot), shot.width, shot.height, shape.width, shape.height);
  std::vector<uint32_t> got = pixels_of(thumbnail);
  int differing = 0;
  // Each comparison adds 0 or 1, so a pixel counts once however many of its channels differ, and a
  // single one fails the match.
  for (size_t i = 0; i < want.size(); ++i) differing += want[i] != got[i];
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ from the viewer's";
}
