// Attacks on a drive folder while DOS opens its films: a second thread
// swaps a link leading outside, or a pipe, in and out at a film's place.
// Nothing outside the folder may ever be read, and no open may hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "tests/support/e2e/process.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

constexpr int TRIES = 2000;
constexpr double TIME_LIMIT_SECONDS = 10;
constexpr const char* INSIDE = "inside";
constexpr const char* SECRET = "secret";

enum class Intruder { file_link, folder_link, pipe };

struct RaceCase {
  const char* name;
  Intruder intruder;
  const char* dos_path;
};

// Exchanges the intruder with the real entry at `place`, again and again:
// by one atomic exchange, so the place is never empty.
void swap_loop(const TestMachine& m, Intruder intruder, const std::string& place,
               const std::atomic<bool>& stop) {
  std::string spare = m.host_path("d/.spare");
  if (intruder == Intruder::file_link)
    symlink("../outside/FILM.ZM", spare.c_str());
  else if (intruder == Intruder::folder_link)
    symlink("../outside", spare.c_str());
  else
    mkfifo(spare.c_str(), 0644);
  while (!stop.load()) renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE);
}

class DosRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(DosRace, NothingOutsideIsReadAndNoOpenHangs) {
  const RaceCase& c = GetParam();
  TestMachine m;
  m.write_file("d/FILM.ZM", INSIDE);
  m.write_file("d/SUB/FILM.ZM", INSIDE);
  m.write_file("outside/FILM.ZM", SECRET);
  DosConfig config;
  config.drives = {{'C', m.root()}, {'D', m.host_path("d")}};
  config.current_host_dir = m.root();
  dos_boot(config);
  std::string place = m.host_path(c.intruder == Intruder::folder_link ? "d/SUB" : "d/FILM.ZM");

  ForkedResult r = run_forked(TIME_LIMIT_SECONDS, [&](const auto& report) {
    std::atomic<bool> stop{false};
    std::thread attacker(swap_loop, std::cref(m), c.intruder, place, std::cref(stop));
    int read_inside = 0, read_outside = 0, refused = 0;
    for (int k = 0; k < TRIES; ++k) {
      uint16_t h = 0;
      if (dos_open(c.dos_path, DOS_OPEN_READ, h) != DOS_OK) {
        ++refused;
        continue;
      }
      char buffer[16] = {};
      uint16_t done = 0;
      dos_read_bytes(h, buffer, sizeof buffer, done);
      dos_close(h);
      std::string got(buffer, done);
      if (got == SECRET) ++read_outside;
      if (got == INSIDE) ++read_inside;
    }
    stop = true;
    attacker.join();
    report(std::to_string(read_inside) + " " + std::to_string(read_outside) + " " +
           std::to_string(refused));
    return 0;
  });
  ASSERT_TRUE(r.finished) << "an open hung";
  int read_inside = -1, read_outside = -1, refused = -1;
  ASSERT_EQ(std::sscanf(r.report.c_str(), "%d %d %d", &read_inside, &read_outside, &refused), 3);
  std::printf("[ race ] %s: %d inside, %d outside, %d refused of %d\n", c.name, read_inside,
              read_outside, refused, TRIES);
  EXPECT_EQ(read_outside, 0);
  // The race was run: the real film was read between the swaps.
  EXPECT_GT(read_inside, 0);
  EXPECT_EQ(m.read_file("outside/FILM.ZM"), SECRET);
}

INSTANTIATE_TEST_SUITE_P(
    Intruders, DosRace,
    ::testing::Values(RaceCase{"FileLink", Intruder::file_link, "D:\\FILM.ZM"},
                      RaceCase{"FolderLink", Intruder::folder_link, "D:\\SUB\\FILM.ZM"},
                      RaceCase{"Pipe", Intruder::pipe, "D:\\FILM.ZM"}),
    [](const ::testing::TestParamInfo<RaceCase>& param) { return std::string(param.param.name); });

}  // namespace
