// The viewer's window on a virtual X display of our own: Ctrl+F5 saves the
// picture as shown, Shift+Ctrl+F5 the machine's own (the script's dump-png
// of the same still picture), into the pictures folder under the film's
// name, and the program never sees the keys; the title names the film and
// the file saved; the window's size and full screen come back next time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "platform/host/window_memory.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/program_window.h"

namespace {

constexpr double STEP_SECONDS = ProgramWindow::STEP_SECONDS;
constexpr char FILM_TITLE[] = "FILM.ZM - zmview";

// A still picture that waits for a key: what is shown does not move.
zmw::AnimationV3 still_film() {
  zmw::AnimationV3 a;
  zmw::Picture stripes{320, 200, {}};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) stripes.pixels.push_back(uint8_t(32 + (x / 8 + y / 8) % 24));
  }
  a.pictures = {stripes, zmw::pattern_picture(120, 80, 90)};
  a.frames = {0, 1, CMD_WAIT_KEY, CMD_END};
  return a;
}

// The files saved, without a temporary one still being written.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name[0] != '.') names.push_back(name);
  }
  return names;
}

// The viewer, its settings, home and pictures folders in the test's folder.
bool start_viewer(ProgramWindow& viewer, const TempFolder& folder,
                  const std::vector<std::string>& args, const std::string& title) {
  std::vector<std::string> argv = {built_program("zmview"), "--display=window", "--audio=none"};
  argv.insert(argv.end(), args.begin(), args.end());
  return viewer.start(argv, title,
                      {"HOME=" + folder.path("home"), "XDG_PICTURES_DIR=" + folder.path("pics")});
}

TEST(WindowScreenshots, SaveWhatIsShownAndTheMachinesPictureNamedByTheFilm) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder x_files;
  TempFolder folder;
  write_file(folder.path("FILM.ZM"), zmw::write_v3(still_film()));
  // Both pictures are up about a second after the start; the margin is for
  // a loaded machine.
  write_file(folder.path("run.txt"), "wait 5000\ndump-png " + folder.path("dump.png") + "\n");
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  ProgramWindow viewer(folder, display);
  ASSERT_TRUE(start_viewer(viewer, folder,
                           {"--script=" + folder.path("run.txt"), folder.path("FILM.ZM")},
                           "(FILM\\.ZM - )?zmview"));
  RgbImage dump;
  ASSERT_TRUE(wait_until([&] { return read_png(folder.path("dump.png"), dump); }, STEP_SECONDS))
      << viewer.output();
  EXPECT_TRUE(viewer.title_becomes(FILM_TITLE)) << viewer.title();

  const std::string shots = folder.path("pics/zmview");
  viewer.keys("shift+ctrl+F5");
  ASSERT_TRUE(wait_until([&] { return files_in(shots).size() == 1; }, STEP_SECONDS));
  const std::string raw_name = files_in(shots)[0];
  EXPECT_EQ(raw_name.rfind("FILM-", 0), 0u) << raw_name;
  EXPECT_EQ(raw_name.substr(raw_name.size() - 4), ".png") << raw_name;
  EXPECT_TRUE(viewer.title_becomes("Saved " + raw_name)) << viewer.title();
  RgbImage raw;
  ASSERT_TRUE(read_png(shots + "/" + raw_name, raw));
  EXPECT_EQ(raw.width, 320);
  EXPECT_EQ(raw.height, 200);
  EXPECT_TRUE(raw.rgb == dump.rgb);

  RgbImage window_shot;
  ASSERT_TRUE(viewer.size_becomes(1024, 768, window_shot));  // 80% of the 1280 x 1024 screen
  viewer.keys("ctrl+F5");
  ASSERT_TRUE(wait_until([&] { return files_in(shots).size() == 2; }, STEP_SECONDS));
  std::string shown_name;
  for (const std::string& n : files_in(shots))
    if (n != raw_name) shown_name = n;
  EXPECT_EQ(shown_name.rfind("FILM-", 0), 0u) << shown_name;
  RgbImage shown;
  ASSERT_TRUE(read_png(shots + "/" + shown_name, shown));
  EXPECT_EQ(shown.width, 1024);
  EXPECT_EQ(shown.height, 768);
  EXPECT_EQ(differing_pixels(shown, dump), 0);
  EXPECT_TRUE(shown.rgb == window_shot.rgb);

  // The notice goes, and the film still waits for its key: the program saw
  // none of them. Esc ends it, and the browser's title names no film.
  EXPECT_TRUE(viewer.title_becomes(FILM_TITLE)) << viewer.title();
  viewer.keys("Escape");
  EXPECT_TRUE(viewer.title_becomes("zmview")) << viewer.title();
  viewer.keys("Escape");
  EXPECT_EQ(viewer.exit_status(10), 0) << viewer.output();
}

TEST(WindowMemoryEndToEnd, TheNextStartHasTheSizeAndFullScreenOfTheLast) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder x_files;
  TempFolder folder;
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  const std::string settings = folder.path("cfg/zmview");
  RgbImage shot;
  {
    ProgramWindow viewer(folder, display);
    ASSERT_TRUE(start_viewer(viewer, folder, {folder.root()}, "zmview")) << viewer.output();
    ASSERT_TRUE(viewer.size_becomes(1024, 768, shot));
    ASSERT_TRUE(viewer.resize(900, 700));
    ASSERT_TRUE(viewer.size_becomes(900, 700, shot));
    viewer.keys("ctrl+F9");
    ASSERT_EQ(viewer.exit_status(10), 0) << viewer.output();
  }
  EXPECT_EQ(load_window_placement(settings), (WindowPlacement{900, 700, false}));
  {
    ProgramWindow viewer(folder, display);
    ASSERT_TRUE(start_viewer(viewer, folder, {folder.root()}, "zmview")) << viewer.output();
    EXPECT_TRUE(viewer.size_becomes(900, 700, shot)) << shot.width << "x" << shot.height;
    viewer.keys("alt+Return");
    EXPECT_TRUE(viewer.size_becomes(1280, 1024, shot)) << shot.width << "x" << shot.height;
    viewer.keys("ctrl+F9");
    ASSERT_EQ(viewer.exit_status(10), 0) << viewer.output();
  }
  EXPECT_EQ(load_window_placement(settings), (WindowPlacement{900, 700, true}));
  {
    // Full screen again, and back to the size it had before.
    ProgramWindow viewer(folder, display);
    ASSERT_TRUE(start_viewer(viewer, folder, {folder.root()}, "zmview")) << viewer.output();
    EXPECT_TRUE(viewer.size_becomes(1280, 1024, shot)) << shot.width << "x" << shot.height;
    viewer.keys("alt+Return");
    EXPECT_TRUE(viewer.size_becomes(900, 700, shot)) << shot.width << "x" << shot.height;
    viewer.keys("ctrl+F9");
    ASSERT_EQ(viewer.exit_status(10), 0) << viewer.output();
  }
  EXPECT_EQ(load_window_placement(settings), (WindowPlacement{900, 700, false}));
}

}  // namespace
