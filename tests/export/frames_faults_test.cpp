// zm-export --frames on a disk that fills part-way: the pictures of earlier
// runs under the same names stay as they were, and nothing new is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/format/animation_format.h"
#include "tests/export/export_fixture.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/temp_folder.h"

namespace {

constexpr int NO_MOUNT = 77;
constexpr double RUN_SECONDS = 60;
constexpr int OLD_FRAMES = 5;

// Pictures of noise, each its own, so every frame is a large PNG.
std::string noisy_film(int pictures) {
  zmw::AnimationV3 a;
  uint32_t state = 12345;
  for (int p = 0; p < pictures; ++p) {
    zmw::Picture picture = zmw::solid_picture(320, 200, 0);
    for (uint8_t& pixel : picture.pixels) {
      state = state * 1103515245u + 12345u;
      pixel = static_cast<uint8_t>(state >> 24);
    }
    a.pictures.push_back(picture);
    a.frames.push_back(static_cast<uint16_t>(p));
  }
  a.frames.push_back(CMD_END);
  return zmw::write_v3(a);
}

// In a namespace of its own, a small disk holds the film and the older
// pictures, with room for only a few new ones.
constexpr const char* CONFINED_FRAMES = R"(
mount -t tmpfs -o size=2m none "$DISK" || exit 77
cp film.zm "$DISK/film.zm" || exit 77
for i in 1 2 3 4 5; do printf "older $i" > "$DISK/OUT-000$i.png"; done
dd if=/dev/zero of="$DISK/filler" bs=4096 count=270 2>/dev/null
cd "$DISK" && "$EXPORT" --frames --no-progress film.zm OUT.png 2> "$OUT/err.txt"
status=$?
for i in 1 2 3 4 5; do cat "$DISK/OUT-000$i.png" > "$OUT/older$i"; done
ls -A "$DISK" > "$OUT/listing.txt"
exit $status
)";

TEST(ExportFrames, AFullDiskPartWayKeepsTheOlderPicturesAndLeavesNoNewOnes) {
  if (!file_exists(built_program("zm-export"))) GTEST_SKIP() << "zm-export not built";
  TempFolder dir;
  ASSERT_TRUE(make_folder(dir.path("disk")));
  write_file(dir.path("film.zm"), noisy_film(12));
  RunResult r = run_program(
      "/usr/bin/unshare", {"-Urm", "/bin/sh", "-c", CONFINED_FRAMES}, dir.path(""),
      {"DISK=" + dir.path("disk"), "OUT=" + dir.path(""), "EXPORT=" + built_program("zm-export")},
      RUN_SECONDS);
  if (r.status == NO_MOUNT) GTEST_SKIP() << "no private tmpfs here";
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(read_text(dir.path("err.txt")).rfind("zm-export: cannot write ", 0), 0u);
  for (int i = 1; i <= OLD_FRAMES; ++i)
    EXPECT_EQ(read_text(dir.path("older" + std::to_string(i))), "older " + std::to_string(i));
  EXPECT_EQ(
      read_text(dir.path("listing.txt")),
      "OUT-0001.png\nOUT-0002.png\nOUT-0003.png\nOUT-0004.png\nOUT-0005.png\nfiller\nfilm.zm\n");
}

// The staging folder of an export killed part-way names its owner, so the
// next export beside it removes it.
TEST(ExportFrames, AStagingFolderAKilledExportLeftGoesWithTheNextExport) {
  if (!file_exists(built_program("zm-export"))) GTEST_SKIP() << "zm-export not built";
  TempFolder dir;
  write_file(dir.path("film.zm"), noisy_film(2));
  // This process's id with another start time: one that has ended.
  const std::string pid = std::to_string(getpid());
  const std::string dead = ".OUT.png.zm" + pid + "-1-0.frames";
  ASSERT_TRUE(make_folder(dir.path(dead)));
  write_file(dir.path(dead + "/OUT-0001.png"), "half an export");
  const std::string other = ".OUT.png.frames.keep";  // not a staging folder's name
  ASSERT_TRUE(make_folder(dir.path(other)));
  RunResult r = run_export({"--frames", "--no-progress", dir.path("film.zm"), dir.path("OUT.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path(dead)));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path(other)));
  EXPECT_TRUE(file_exists(dir.path("OUT-0001.png")));
  // The export's own staging folder went with its end.
  for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
    EXPECT_TRUE(e.path().filename() == other || e.path().filename().string()[0] != '.') << e.path();
}

}  // namespace
