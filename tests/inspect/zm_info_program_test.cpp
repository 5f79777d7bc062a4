// The zm-info program: its exit status, its two forms of output, and the
// names it must refuse without waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/format/animation_format.h"
#include "programs/inspect/inspect_film.h"
#include "programs/inspect/reports.h"
#include "tests/inspect/inspect_fixture.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"

namespace {

using nlohmann::json;

constexpr double RUN_SECONDS = 20;

std::string zm_info() {
  const char* build = std::getenv("ZM_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/zm-info";
}

RunResult run_zm_info(const std::vector<std::string>& args) {
  return run_program(zm_info(), args, "", {}, RUN_SECONDS);
}

std::string good_film() {
  zmw::AnimationV3 a;
  a.title = "GOOD";
  a.pictures = {zmw::solid_picture(2, 2, 1)};
  a.frames = {0, CMD_END};
  return zmw::write_v3(a);
}

std::string chain_to_nowhere() {
  zmw::AnimationV3 a;
  a.pictures = {zmw::solid_picture(2, 2, 1)};
  a.frames = {0, CMD_CHAIN, 'G', 'O', 'N', 'E', 0};
  return zmw::write_v3(a);
}

struct Status {
  const char* what;
  std::vector<std::string> films;  // "GOOD", "BAD", "CHAINS" or a name that is not written
  int status;
};

class ZmInfoStatus : public ::testing::TestWithParam<Status> {};

TEST_P(ZmInfoStatus, IsOneWhenAnyFilmHasAProblemInEitherForm) {
  const Status& s = GetParam();
  InspectFolder dir;
  dir.put("GOOD.ZM", good_film());
  dir.put("BAD.ZM", good_film().substr(0, 910));
  dir.put("CHAINS.ZM", chain_to_nowhere());
  std::vector<std::string> paths;
  for (const std::string& f : s.films) paths.push_back(dir.folder().path(f + ".ZM"));
  const RunResult text = run_zm_info(paths);
  EXPECT_EQ(text.status, s.status) << s.what << "\n" << text.err;
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), paths.begin(), paths.end());
  const RunResult js = run_zm_info(args);
  EXPECT_EQ(js.status, s.status) << s.what;
  const json doc = json::parse(js.out);
  ASSERT_EQ(doc.at("films").size(), paths.size()) << s.what;
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(doc["films"][i].at("path"), paths[i]);
    EXPECT_EQ(text.out.find(paths[i] + ":") != std::string::npos, true) << s.what;
  }
}

const Status STATUSES[] = {
    {"one good film", {"GOOD"}, 0},
    {"two good films", {"GOOD", "GOOD"}, 0},
    {"a damaged film after a good one", {"GOOD", "BAD"}, 1},
    {"a missing film", {"NONE"}, 1},
    // It plays, and the viewer goes on: a warning.
    {"a film whose chain names a film not beside it", {"GOOD", "CHAINS"}, 0},
};

INSTANTIATE_TEST_SUITE_P(ZmInfo, ZmInfoStatus, ::testing::ValuesIn(STATUSES),
                         [](const auto& test) { return case_name(test.param.what); });

// The longest list a film may have, of pictures and commands (texts in the
// PC's characters among them), and a clip: its document is megabytes long.
std::string longest_film() {
  zmw::AnimationV3 a;
  a.title = "LONG \x82\xE1";
  a.pictures = {zmw::solid_picture(4, 3, 1), zmw::solid_picture(8, 2, 2)};
  a.clips = {
      {zmw::VoiceClipBuilder().voice(131, 0, zmw::square_wave(400, 4)).end().bytes(), 0, {}}};
  const std::vector<uint16_t> round = {
      0, CMD_TEXT,       'C', 'a',          'f',    0x82, 0, CMD_WAIT, 7,
      1, CMD_SOUND_ONCE, 0,   CMD_POSITION, 0xFFF0, 12};
  while (a.frames.size() + round.size() < ZM_MAX_FRAME_LIST_LENGTH)
    a.frames.insert(a.frames.end(), round.begin(), round.end());
  a.frames.push_back(CMD_END);
  return zmw::write_v3(a);
}

// The document is written film by film as each is inspected; its bytes are
// those of the whole document made at once, over films of every kind:
// damaged, missing, with warnings, of the old versions, with a name that is
// not UTF-8, and one whose part of the document is many pieces long.
TEST(ZmInfoProgram, WritesTheSameDocumentAsItGoes) {
  InspectFolder dir;
  zmw::AnimationV1 v1;
  v1.title = "OLD";
  v1.screens = {zmw::Bytes(10, 1)};
  v1.frames = {11, 14, 1};
  zmw::AnimationV2 v2;
  v2.title = "TWO";
  v2.screens = {zmw::Bytes(64000, 5)};
  v2.frames = {15, 0, CMD_END};
  std::vector<std::string> paths = {
      dir.put("GOOD.ZM", good_film()),
      dir.put("BAD.ZM", good_film().substr(0, 910)),
      dir.put("CHAINS.ZM", chain_to_nowhere()),
      dir.folder().path("NONE.ZM"),
      dir.put("LONG.ZM", longest_film()),
      dir.put("OLD.ZM", zmw::write_v1(v1)),
      dir.put("TWO.ZM", zmw::write_v2(v2)),
      dir.put("\xFF\x1B[2J.ZM", good_film()),
      dir.put("EMPTY.ZM", ""),
      dir.put("GOOD2.ZM", good_film()),
  };
  std::vector<inspect::FilmReport> reports;
  for (const std::string& p : paths) reports.push_back(inspect::inspect_film(p));
  const std::string whole = inspect::json_report(reports);
  ASSERT_GT(whole.size(), size_t{1} << 20);
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), paths.begin(), paths.end());
  const RunResult r = run_zm_info(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == whole) << "streamed " << r.out.size() << " bytes, whole " << whole.size();
  EXPECT_TRUE(json::accept(r.out));
}

// A FIFO with no writer would hold a plain open for ever; a device or a
// folder is no film either. Each is refused at once, and the films around
// it are still reported.
TEST(ZmInfoProgram, RefusesAFifoADeviceAndAFolderWithoutWaiting) {
  InspectFolder dir;
  const std::string good = dir.put("GOOD.ZM", good_film());
  const std::string fifo = dir.folder().path("PIPE.ZM");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.folder().path("DIR.ZM");
  ASSERT_TRUE(make_folder(folder));
  const RunResult r = run_zm_info({"--json", fifo, "/dev/zero", folder, good});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  const json films = json::parse(r.out).at("films");
  ASSERT_EQ(films.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(films[i].at("problems").at(0).at("code"), "cannot_open") << i;
    EXPECT_EQ(films[i].at("problems").at(0).at("stage"), "file") << i;
    EXPECT_EQ(films[i].at("size"), nullptr) << i;
  }
  EXPECT_EQ(films[3].at("playable"), true);
}

struct Usage {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* out_part;  // in standard output
  const char* err_part;  // in standard error
};

class ZmInfoUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(ZmInfoUsage, AnswersAsGnuProgramsDo) {
  const Usage& u = GetParam();
  const RunResult r = run_zm_info(u.args);
  EXPECT_EQ(r.status, u.status);
  EXPECT_NE(r.out.find(u.out_part), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(u.err_part), std::string::npos) << r.err;
  if (u.status == 2) {
    EXPECT_EQ(r.out, "");
  }
}

const Usage USAGES[] = {
    {"help", {"--help"}, 0, "Usage: zm-info [OPTION]... FILM...", ""},
    {"short help", {"-h"}, 0, "  --json", ""},
    {"version", {"--version"}, 0, "zm-info " ZM_PROJECT_VERSION "\n", ""},
    {"short version", {"-V"}, 0, "zm-info ", ""},
    {"no film", {}, 2, "", "zm-info: no film named\nTry 'zm-info --help'"},
    {"options alone", {"--json"}, 2, "", "no film named"},
    {"unknown option", {"--bogus", "FILM.ZM"}, 2, "", "zm-info: unknown option '--bogus'"},
};

INSTANTIATE_TEST_SUITE_P(ZmInfo, ZmInfoUsage, ::testing::ValuesIn(USAGES),
                         [](const auto& test) { return case_name(test.param.what); });

TEST(ZmInfoProgram, TakesNamesAfterTheDoubleDashAsFilms) {
  InspectFolder dir;
  dir.put("-J.ZM", good_film());
  const RunResult r = run_program(zm_info(), {"--", "-J.ZM"}, dir.folder().root(), {}, RUN_SECONDS);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("-J.ZM: version 3\n", 0), 0u) << r.out;
}

// A film's host name with or without its extension, in any script.
TEST(ZmInfoProgram, TakesAFilmWithoutItsExtension) {
  InspectFolder dir;
  dir.put("with space.ZM", good_film());
  dir.put("\u00fcn\u00efc\u00f6d\u00e9.zm", good_film());
  const RunResult r = run_program(zm_info(), {"with space", "\u00fcn\u00efc\u00f6d\u00e9"},
                                  dir.folder().root(), {}, RUN_SECONDS);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("with space.ZM: version 3\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n\u00fcn\u00efc\u00f6d\u00e9.zm: version 3\n"), std::string::npos)
      << r.out;
}

// A file name is shown, never obeyed: control characters in it cannot
// reach the terminal.
TEST(ZmInfoProgram, ShowsControlCharactersOfANameEscaped) {
  InspectFolder dir;
  dir.put("\x1b[2J.ZM", good_film());
  const RunResult r = run_program(zm_info(), {"\x1b[2J.ZM"}, dir.folder().root(), {}, RUN_SECONDS);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.rfind("\\x1B[2J.ZM: version 3\n", 0), 0u) << r.out;
}

}  // namespace
