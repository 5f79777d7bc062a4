// The viewer runs ZM-CONV from its own folder on the file it was asked to
// play, hidden, in the file's folder; with too little memory it does not.
#include "viewer/shell/converter_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"
#include "viewer/shell/shell_state.h"

namespace {

namespace fs = std::filesystem;

// Mode 13h has one byte per pixel from here on, so 320 × 200 = 64000 bytes cover the whole screen.
constexpr FarPtr FRAME_BUFFER{0xA000, 0};
constexpr uint8_t MODE_13H = 0x13;

class ConverterLaunch : public ::testing::Test {
 protected:
  // The current directory is anim while the program's own folder is tools, so a converter looked
  // for only in the current directory would not be found.
  void SetUp() override {
    fs::create_directories(m.host_path("anim"));
    // Our stand-in for the installed converter: it notes what it was given.
    m.write_file("tools/zm-conv",
                 "#!/bin/sh\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$ZM_TEST_OUT\"; done\n"
                 "pwd -P >> \"$ZM_TEST_OUT\"\n");
    // Written as a plain file, the script needs its execute bits before the host will run it.
    chmod(m.host_path("tools/zm-conv").c_str(), 0755);
    DosConfig c;
    c.drives = {{'C', m.root()}};
    c.current_host_dir = m.host_path("anim");
    c.program_host_dir = m.host_path("tools");
    c.config_host_dir = m.host_path("cfg");
    c.environment = {"ZM_TEST_OUT=" + m.host_path("out.txt")};
    c.machine_options = "--display=none --clock=sim";
    dos_boot(c);
    std::strcpy(shell.settings_path, "Z:\\ZMVIEW.CFG");
    std::strcpy(shell.current_file_name, "FILM.ZM");
  }
  // The script writes one argument to a line and then its working directory. An empty result means
  // that it did not run.
  std::string child_saw() const { return m.read_file("out.txt"); }
  TestMachine m;
};

TEST_F(ConverterLaunch, RunsTheOwnFoldersZmConvHiddenOnTheFileInItsFolder) {
  shell.pending_status = LOAD_NEEDS_UPGRADE;
  launch_converter(1);
  // `pwd -P` prints the path with links resolved, so the expected folder has to be made canonical
  // too.
  EXPECT_EQ(child_saw(), "FILM.ZM\nHIDDEN\n" + fs::canonical(m.host_path("anim")).string() + "\n");
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  // Anything the child printed would land in the main screen's hidden strip.
  EXPECT_EQ(vga_state().cursor_row, 0);
  EXPECT_EQ(vga_state().cursor_column, 7);
}

TEST_F(ConverterLaunch, BetweenTwoFilmsTheGraphicsScreenGoesBlackFirst) {
  bios_set_video_mode(MODE_13H);
  // Pixels and both colour registers start out non-black, so the zeros found afterwards can only
  // come from the launch.
  mem_fill(FRAME_BUFFER, 0x55, 64000);
  bios_set_dac_register(0, 10, 20, 30);
  bios_set_dac_register(7, 40, 40, 40);
  launch_converter(0);
  EXPECT_FALSE(child_saw().empty());
  std::string frame(64000, '\0');
  mem_copy_out(frame.data(), FRAME_BUFFER, 64000);
  EXPECT_EQ(frame, std::string(64000, '\0'));
  for (int reg : {0, 7}) {
    EXPECT_EQ(vga_state().dac[reg].r, 0) << reg;
    EXPECT_EQ(vga_state().dac[reg].g, 0) << reg;
    EXPECT_EQ(vga_state().dac[reg].b, 0) << reg;
  }
}

// The same two registers as in the test above, but with argument 1 in place of 0: here the colours
// must survive.
TEST_F(ConverterLaunch, TheFirstFilmLeavesTheScreenAlone) {
  bios_set_dac_register(0, 10, 20, 30);
  bios_set_dac_register(7, 40, 40, 40);
  launch_converter(1);
  EXPECT_EQ(vga_state().dac[0].r, 10);
  EXPECT_EQ(vga_state().dac[7].r, 40);
}

TEST_F(ConverterLaunch, TooLittleMemoryRunsNothing) {
  struct Case {
    uint32_t left;
    bool runs;
  } cases[] = {{100000 - 16, false}, {100000, true}};  // the heap counts paragraphs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    // The script appends to its output, so what an earlier case wrote would pass for a run in this
    // one.
    fs::remove(m.host_path("out.txt"));
    // Takes everything except `left` bytes. 100000 is exactly 6250 paragraphs of 16 bytes, so
    // 99984 is the nearest size that falls short.
    const FarPtr taken = heap_alloc(heap_free_bytes() - c.left);
    ASSERT_EQ(heap_free_bytes(), c.left);
    shell.pending_status = LOAD_NEEDS_UPGRADE;
    launch_converter(1);
    EXPECT_EQ(shell.pending_status, c.runs ? LOAD_OK : LOAD_NO_MEMORY);
    EXPECT_EQ(!child_saw().empty(), c.runs);
    heap_free(taken);
  }
}

TEST_F(ConverterLaunch, AMissingConverterComesBackAtOnce) {
  fs::remove(m.host_path("tools/zm-conv"));
  launch_converter(1);
  // A converter that cannot be started still leaves LOAD_OK, unlike one refused for lack of
  // memory.
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  EXPECT_FALSE(m.file_exists("out.txt"));
}

}  // namespace
