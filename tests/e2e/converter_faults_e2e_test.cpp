// What a converter leaves when things go wrong under it: a full disk, a
// folder it cannot write, being killed half-way. The source stays byte for
// byte, or a finished conversion is there whole; nothing else is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int NO_MOUNT = 77;
constexpr double RUN_SECONDS = 60;

zmw::Bytes block(int seed) {
  zmw::Bytes b(64000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + seed);
  return b;
}

std::string v2_film(int blocks) {
  zmw::AnimationV2 a;
  a.screen_format = 1;
  for (int i = 0; i < blocks; ++i) a.screens.push_back(block(i));
  a.frames = {0, 1, 2, 3};
  return zmw::write_v2(a);
}

std::string v1_film(int blocks) {
  zmw::AnimationV1 a;
  for (int i = 0; i < blocks; ++i) a.screens.push_back(block(i));
  a.frames = {11, 12, 21};
  return zmw::write_v1(a);
}

struct Converter {
  const char* program;
  std::string source;
};

// ZMCONV12 holds the whole film in memory: 8 blocks fit the default heap.
constexpr int ZMCONV12_MOST_BLOCKS = 8;

std::vector<Converter> both(int blocks) {
  return {{"zm-conv", v2_film(blocks)},
          {"zmconv12", v1_film(std::min(blocks, ZMCONV12_MOST_BLOCKS))}};
}

bool namespaces_work(const TempFolder& dir) {
  return run_program("/usr/bin/unshare", {"-Urm", "true"}, dir.path(""), {}, RUN_SECONDS).status ==
         0;
}

// In a namespace of its own, a small file system holds the source; it is
// filled, or made read-only, before the converter runs. What it left is
// copied out after.
constexpr const char* CONFINED_RUN = R"(
mount -t tmpfs -o size="$SIZE" none "$DISK" || exit 77
cp FILM.ZM "$DISK/FILM.ZM" || exit 1
if [ "$MODE" = full ]; then dd if=/dev/zero of="$DISK/filler" bs=4096 count="$FILL" 2>/dev/null; fi
if [ "$MODE" = readonly ]; then mount -o remount,ro "$DISK" || exit 77; fi
cd "$DISK" && "$CONVERTER" --display=none > "$OUT/out.txt"
status=$?
cp "$DISK/FILM.ZM" "$OUT/after.zm"
ls -A "$DISK" > "$OUT/listing.txt"
exit $status
)";

struct ConfinedResult {
  int status = -1;
  std::string after, listing, out;
};

ConfinedResult confined(const TempFolder& dir, const Converter& c, const std::string& mode,
                        const std::string& size, int fill_blocks) {
  make_folder(dir.path("disk"));
  write_file(dir.path("FILM.ZM"), c.source);
  RunResult r = run_program(
      "/usr/bin/unshare", {"-Urm", "/bin/sh", "-c", CONFINED_RUN}, dir.path(""),
      {"DISK=" + dir.path("disk"), "OUT=" + dir.path(""), "MODE=" + mode, "SIZE=" + size,
       "FILL=" + std::to_string(fill_blocks), "CONVERTER=" + built_program(c.program)},
      RUN_SECONDS);
  return {r.status, read_text(dir.path("after.zm")), read_text(dir.path("listing.txt")),
          read_text(dir.path("out.txt"))};
}

TEST(ConverterFaults, AFullDiskDuringTheWriteKeepsTheSource) {
  // A 1 MB disk with the source (4 blocks, about 257 KB) and room for only
  // part of the new file; then one with no room at all.
  for (int fill : {150, 240}) {
    for (const Converter& c : both(4)) {
      SCOPED_TRACE(testing::Message() << c.program << ", " << fill << " pages filled");
      TempFolder dir;
      if (!file_exists(built_program(c.program))) GTEST_SKIP() << "not built";
      if (!namespaces_work(dir)) GTEST_SKIP() << "no private mount namespace here";
      ConfinedResult r = confined(dir, c, "full", "1m", fill);
      if (r.status == NO_MOUNT) GTEST_SKIP() << "no tmpfs mount in the namespace";
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.after, c.source);
      EXPECT_EQ(r.listing, "FILM.ZM\nfiller\n");
      EXPECT_EQ(r.out, "FILE :      FILM.ZM >  Errore in scrittura file\n");
    }
  }
}

TEST(ConverterFaults, AReadOnlyFolderKeepsTheSource) {
  for (const Converter& c : both(1)) {
    SCOPED_TRACE(c.program);
    TempFolder dir;
    if (!file_exists(built_program(c.program))) GTEST_SKIP() << "not built";
    if (!namespaces_work(dir)) GTEST_SKIP() << "no private mount namespace here";
    ConfinedResult r = confined(dir, c, "readonly", "1m", 0);
    if (r.status == NO_MOUNT) GTEST_SKIP() << "no tmpfs mount in the namespace";
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.after, c.source);
    EXPECT_EQ(r.listing, "FILM.ZM\n");
    EXPECT_EQ(r.out, "FILE :      FILM.ZM >  Impossibile creazione file\n");
  }
}

bool writing(const std::string& folder) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(".FILM.ZM$.", 0) == 0) return true;
  return false;
}

// Killed at any moment, a converter leaves the source as it was or the
// whole new file under the source's name (or, between the two steps of the
// replacement, under the temporary name); never a part of either. The
// platform's hidden file of a write in progress may stay behind.
TEST(ConverterFaults, AConverterKilledHalfWayLeavesOldOrWholeNew) {
  const Converter converters[] = {{"zm-conv", v2_film(100)},
                                  {"zmconv12", v1_film(ZMCONV12_MOST_BLOCKS)}};
  for (const Converter& c : converters) {
    SCOPED_TRACE(c.program);
    if (!file_exists(built_program(c.program))) GTEST_SKIP() << "not built";
    // The finished file, from an undisturbed run.
    TempFolder reference;
    write_file(reference.path("FILM.ZM"), c.source);
    ASSERT_EQ(run_program(built_program(c.program), {"--display=none"}, reference.path(""), {},
                          RUN_SECONDS)
                  .status,
              0);
    const std::string finished = read_text(reference.path("FILM.ZM"));
    ASSERT_NE(finished, c.source);

    int killed_writing = 0;
    for (int delay_us : {0, 0, 1000, 3000, 10000, 30000}) {
      SCOPED_TRACE(delay_us);
      TempFolder dir;
      write_file(dir.path("FILM.ZM"), c.source);
      const std::string folder = dir.path("");
      BackgroundProcess p;
      const std::string script =
          "cd '" + folder + "' && exec '" + built_program(c.program) + "' --display=none";
      ASSERT_TRUE(p.start({"/bin/sh", "-c", script}, {}, dir.path("out.txt")));
      wait_until([&] { return writing(folder) || file_exists(dir.path("FILM.ZM$")); }, 10);
      usleep(static_cast<useconds_t>(delay_us));
      if (writing(folder)) ++killed_writing;
      p.stop();  // TERM, which nothing catches, then KILL
      const std::string now = read_text(dir.path("FILM.ZM"));
      const bool whole = file_exists(dir.path("FILM.ZM"))
                             ? (now == c.source || now == finished)
                             : read_text(dir.path("FILM.ZM$")) == finished;
      EXPECT_TRUE(whole) << "FILM.ZM has " << now.size() << " bytes";
      for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "FILM.ZM" || name == "FILM.ZM$" || name == "out.txt" ||
                    name.rfind(".FILM.ZM$.", 0) == 0)
            << name;
      }
    }
    if (std::string(c.program) == "zm-conv") {
      EXPECT_GT(killed_writing, 0) << "no run was stopped while it wrote";
    }
  }
}

}  // namespace
