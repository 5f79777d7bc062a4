// The window carries the program's icon: the window manager's property
// holds our icon's pixels, as drawn at build time.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/window_icon.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/program_window.h"

namespace {

// The numbers of an xprop answer "NAME(CARDINAL) = 64, 64, 4278190080, ...".
std::vector<uint64_t> cardinals(const std::string& answer) {
  std::vector<uint64_t> out;
  size_t eq = answer.find('=');
  if (eq == std::string::npos) return out;
  std::string rest = answer.substr(eq + 1);
  for (char& c : rest)
    if (c == ',') c = ' ';
  std::istringstream in(rest);
  uint64_t v = 0;
  while (in >> v) out.push_back(v);
  return out;
}

TEST(WindowIcon, TheWindowCarriesTheProgramsIcon) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!tool_available("xprop")) GTEST_SKIP() << "xprop is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder x_files, dir;
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  ProgramWindow viewer(dir, display);
  // Without sound, so the title stays the program's name (a machine with no
  // audio device has it say so for a while) and the search below finds it.
  ASSERT_TRUE(viewer.start({built_program("zmview"), "--display=window", "--audio=none"}, "zmview"))
      << viewer.output();
  std::vector<std::string> ids =
      lines_of(display.run("xdotool", {"search", "--name", "^zmview$"}).out);
  ASSERT_EQ(ids.size(), 1u);
  std::vector<uint64_t> icon = cardinals(
      display.run("xprop", {"-id", ids[0], "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}).out);
  ASSERT_EQ(icon.size(), 2u + WINDOW_ICON_SIZE * WINDOW_ICON_SIZE);
  EXPECT_EQ(icon[0], static_cast<uint64_t>(WINDOW_ICON_SIZE));
  EXPECT_EQ(icon[1], static_cast<uint64_t>(WINDOW_ICON_SIZE));
  int differing = 0, opaque = 0;
  for (int i = 0; i < WINDOW_ICON_SIZE * WINDOW_ICON_SIZE; ++i) {
    const unsigned char* p = &WINDOW_ICON_RGBA[i * WINDOW_ICON_CHANNELS];
    const uint64_t argb = uint64_t{p[3]} << 24 | uint64_t{p[0]} << 16 | uint64_t{p[1]} << 8 | p[2];
    differing += icon[2 + static_cast<size_t>(i)] != argb;
    opaque += p[3] == 255;
  }
  EXPECT_EQ(differing, 0);
  // Drawn, not blank: most of the square is the film frame.
  EXPECT_GT(opaque, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE / 2);
  viewer.keys("Escape");
  EXPECT_EQ(viewer.exit_status(10), 0) << viewer.output();
}

}  // namespace
