// What a converter leaves when things go wrong under it: a full disk, a
// folder it cannot write, being killed half-way. The source stays byte for
// byte, or a finished conversion is there whole; nothing else is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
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
// whole new file under the source's name; never a part of either. The
// whole new file under the temporary name, and the platform's hidden file
// of a write in progress, may stay behind.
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
      EXPECT_TRUE(now == c.source || now == finished) << "FILM.ZM has " << now.size() << " bytes";
      if (file_exists(dir.path("FILM.ZM$"))) {
        EXPECT_EQ(read_text(dir.path("FILM.ZM$")), finished);
      }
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

// A batch of films killed at random moments by any of the signals a user
// or a system sends. Every film stays whole under its name, as it was or
// converted, and the next run in the folder converts the rest and leaves
// nothing else behind. ZM_CONVERTER_KILLS sets how many kills (the CI runs
// fewer than a campaign by hand).
constexpr int BATCH_FILMS = 12;
constexpr int DEFAULT_KILLS = 100;

int kills_asked() {
  const char* text = std::getenv("ZM_CONVERTER_KILLS");
  int kills = text != nullptr ? std::atoi(text) : 0;
  return kills > 0 ? kills : DEFAULT_KILLS;
}

std::string batch_name(int film) { return "FILM" + std::to_string(film) + ".ZM"; }

void write_batch(const TempFolder& dir, const std::vector<std::string>& films) {
  for (size_t i = 0; i < films.size(); ++i)
    write_file(dir.path(batch_name(static_cast<int>(i))), films[i]);
}

// A leftover of a killed run: the whole new film under the temporary name,
// or the platform's hidden file of a write in progress.
bool may_stay_after_a_kill(const std::string& name) {
  if (name.empty()) return false;
  if (name.back() == '$') return true;
  return name[0] == '.' && name.find(".ZM$.") != std::string::npos;
}

TEST(ConverterFaults, ABatchKilledAtRandomMomentsLosesNoFilm) {
  const std::string converter = built_program("zm-conv");
  if (!file_exists(converter)) GTEST_SKIP() << "not built";
  std::vector<std::string> sources, finished;
  for (int i = 0; i < BATCH_FILMS; ++i) sources.push_back(v2_film(1 + i % 4));
  // The finished films, and how long an undisturbed batch takes.
  TempFolder reference;
  write_batch(reference, sources);
  // Started as the killed runs are, so the moments spread over the batch.
  auto start_batch = [&](BackgroundProcess& p, const TempFolder& dir) {
    const std::string script =
        "cd '" + dir.path("") + "' && exec '" + converter + "' --display=none";
    return p.start({"/bin/sh", "-c", script}, {}, dir.path("out.txt"));
  };
  const auto start = std::chrono::steady_clock::now();
  {
    BackgroundProcess p;
    ASSERT_TRUE(start_batch(p, reference));
    ASSERT_EQ(p.wait(RUN_SECONDS), 0);
  }
  const std::chrono::duration<double, std::micro> batch_us =
      std::chrono::steady_clock::now() - start;
  for (int i = 0; i < BATCH_FILMS; ++i)
    finished.push_back(read_text(reference.path(batch_name(i))));

  const int kills = kills_asked();
  std::mt19937 random(20261219);
  std::uniform_real_distribution<double> moment(0, batch_us.count() * 1.2);
  const int signals[] = {SIGKILL, SIGTERM, SIGINT};
  int films_lost = 0, killed_part_way = 0;
  for (int k = 0; k < kills; ++k) {
    const int number = signals[random() % 3];
    const auto delay_us = static_cast<useconds_t>(moment(random));
    SCOPED_TRACE(testing::Message()
                 << "kill " << k << ": signal " << number << " after " << delay_us << " us");
    TempFolder dir;
    write_batch(dir, sources);
    BackgroundProcess p;
    ASSERT_TRUE(start_batch(p, dir));
    usleep(delay_us);
    p.signal(number);
    ASSERT_GE(p.wait(RUN_SECONDS), 0);
    int converted = 0;
    for (int i = 0; i < BATCH_FILMS; ++i) {
      const std::string now = read_text(dir.path(batch_name(i)));
      if (now == finished[i]) ++converted;
      if (now != sources[i] && now != finished[i]) {
        ++films_lost;
        ADD_FAILURE() << batch_name(i) << " has " << now.size() << " bytes"
                      << (file_exists(dir.path(batch_name(i))) ? "" : ": missing");
      }
      const std::string left = dir.path(batch_name(i) + "$");
      if (file_exists(left)) {
        EXPECT_EQ(read_text(left), finished[i]) << batch_name(i) << "$";
      }
    }
    if (converted > 0 && converted < BATCH_FILMS) ++killed_part_way;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path(""))) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "out.txt" || name.rfind("FILM", 0) == 0 || may_stay_after_a_kill(name))
          << name;
    }
    // The next run finishes the batch and takes up what the killed one left.
    run_program(converter, {"--display=none"}, dir.path(""), {}, RUN_SECONDS);
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path("")))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), static_cast<size_t>(BATCH_FILMS + 1));
    for (int i = 0; i < BATCH_FILMS; ++i)
      EXPECT_EQ(read_text(dir.path(batch_name(i))), finished[i]) << batch_name(i) << " after";
  }
  std::printf(
      "%d kills of a batch of %d films: %d films missing, cut or mixed; %d kills part-way\n", kills,
      BATCH_FILMS, films_lost, killed_part_way);
  EXPECT_EQ(films_lost, 0);
  // A busy machine moves the moments about; some must still land inside.
  EXPECT_GT(killed_part_way, kills / 10) << "too few kills landed inside the batch";
}

}  // namespace
