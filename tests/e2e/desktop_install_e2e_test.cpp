// An install into a prefix of its own, as the desktop sees it: the file
// type of a film, the viewer as its default program, entries that the
// desktop's own checkers accept, the icon in every size, the manual pages,
// and the thumbnailer run as its entry says. Caches are refreshed only
// where the desktop looks (here the user's ~/.local).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/thumbnail_support.h"

namespace {

constexpr const char* ENV = "/usr/bin/env";
constexpr const char* FILM_TYPE = "application/x-zm-animation";

std::string build_folder() {
  const char* build = std::getenv("ZM_BUILD_DIR");
  return build != nullptr ? build : ".";
}

// Runs a tool from PATH with `env` set and the desktop's session variables
// gone, so xdg-mime takes its generic way, the same on every machine.
RunResult tool(const std::vector<std::string>& command, const std::vector<std::string>& env = {}) {
  std::vector<std::string> args = {"-u", "XDG_CURRENT_DESKTOP", "-u", "DESKTOP_SESSION",
                                   "-u", "KDE_FULL_SESSION",    "-u", "GNOME_DESKTOP_SESSION_ID",
                                   "-u", "XDG_SESSION_DESKTOP"};
  args.insert(args.end(), env.begin(), env.end());
  args.insert(args.end(), command.begin(), command.end());
  return run_program(ENV, args, "", {}, 60);
}

std::string trimmed(const std::string& s) {
  size_t end = s.find_last_not_of("\r\n ");
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

bool have_tools(std::string& missing) {
  for (const char* t :
       {"cmake", "xdg-mime", "mimetype", "update-mime-database", "update-desktop-database",
        "desktop-file-validate", "appstreamcli", "xmllint"}) {
    if (!tool_available(t)) {
      missing = t;
      return false;
    }
  }
  return true;
}

// A home of its own, with the install in its ~/.local.
class DesktopInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!have_tools(missing)) GTEST_SKIP() << missing << " is not installed";
    if (!file_exists(built_program("zm-thumbnail"))) GTEST_SKIP() << "programs not built";
    home_ = dir_.path("home");
    prefix_ = home_ + "/.local";
    share_ = prefix_ + "/share";
    ASSERT_TRUE(make_folder(home_));
  }

  RunResult install(const std::string& prefix) const {
    return tool({"cmake", "--install", build_folder(), "--prefix", prefix},
                {"HOME=" + home_, "DESTDIR="});
  }

  // What the desktop's tools see: this home and this install only.
  std::vector<std::string> desktop_env() const {
    return {"HOME=" + home_, "XDG_DATA_HOME=" + share_, "XDG_DATA_DIRS=" + share_,
            "XDG_CONFIG_HOME=" + home_ + "/.config", "XDG_CONFIG_DIRS=" + dir_.path("etc-xdg")};
  }

  TempFolder dir_;
  std::string home_, prefix_, share_;
};

TEST_F(DesktopInstall, CachesAreRefreshedOnlyInThePrefixesTheDesktopReads) {
  const struct {
    const char* name;
    bool users_own;
  } cases[] = {{"another prefix", false}, {"the user's ~/.local", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string prefix = c.users_own ? prefix_ : dir_.path("elsewhere");
    RunResult r = install(prefix);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string share = prefix + "/share";
    EXPECT_TRUE(file_exists(share + "/mime/packages/zmview.xml"));
    EXPECT_TRUE(file_exists(share + "/applications/zmview.desktop"));
    for (const char* cache : {"/mime/mime.cache", "/applications/mimeinfo.cache"}) {
      EXPECT_EQ(file_exists(share + cache), c.users_own) << cache;
    }
  }
}

TEST_F(DesktopInstall, AFilmIsKnownByItsTypeAndOpensInTheViewer) {
  ASSERT_EQ(install(prefix_).status, 0);
  write_file(dir_.path("lower.zm"), zmw::write_v3({}));
  write_file(dir_.path("UPPER.ZM"), "anything at all");
  write_file(dir_.path("notes.txt"), "plain text\n");
  const struct {
    const char* file;
    bool film;
  } cases[] = {{"lower.zm", true}, {"UPPER.ZM", true}, {"notes.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = tool({"xdg-mime", "query", "filetype", dir_.path(c.file)}, desktop_env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(r.out) == FILM_TYPE, c.film) << r.out;
  }
  RunResult r = tool({"xdg-mime", "query", "default", FILM_TYPE}, desktop_env());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(trimmed(r.out), "zmview.desktop");
}

TEST_F(DesktopInstall, TheDesktopsCheckersAcceptTheEntries) {
  ASSERT_EQ(install(prefix_).status, 0);
  const std::vector<std::vector<std::string>> checks = {
      {"desktop-file-validate", share_ + "/applications/zmview.desktop"},
      {"appstreamcli", "validate", "--no-net", share_ + "/metainfo/org.zmview.Viewer.metainfo.xml"},
      {"xmllint", "--noout", share_ + "/mime/packages/zmview.xml"},
      {"xmllint", "--noout", share_ + "/icons/hicolor/scalable/apps/zmview.svg"},
  };
  for (const auto& check : checks) {
    SCOPED_TRACE(check.back());
    RunResult r = tool(check);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(DesktopInstall, TheProgramsTheirIconAndTheirPagesAreInPlace) {
  ASSERT_EQ(install(prefix_).status, 0);
  for (const char* program : {"zmview", "zm-conv", "zmconv12", "zm-thumbnail"}) {
    EXPECT_TRUE(tool_available(prefix_ + "/bin/" + program)) << program;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    std::string s = std::to_string(size);
    RgbImage icon;
    ASSERT_TRUE(read_png(share_ + "/icons/hicolor/" + s + "x" + s + "/apps/zmview.png", icon));
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
  }
  RunResult pages = run_program("/bin/ls", {std::string(ZM_SOURCE_DIR) + "/docs/man"});
  ASSERT_FALSE(lines_of(pages.out).empty());
  for (const std::string& page : lines_of(pages.out)) {
    EXPECT_EQ(read_text(share_ + "/man/man1/" + page),
              read_text(std::string(ZM_SOURCE_DIR) + "/docs/man/" + page))
        << page;
  }
}

// The value of `key` in an entry file, "" when it has none.
std::string entry_value(const std::string& text, const std::string& key) {
  for (const std::string& line : lines_of(text))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// The desktop entry can say no folder to start in: the viewer started as
// its Exec line says, from anywhere, with a film's full path, plays the
// film at once and then lists the film's folder.
TEST_F(DesktopInstall, TheDesktopEntryPlaysTheFilmAndListsItsFolder) {
  ASSERT_EQ(install(prefix_).status, 0);
  const std::string entry = read_text(share_ + "/applications/zmview.desktop");
  const std::string exec = entry_value(entry, "Exec");
  ASSERT_EQ(exec, "zmview %f");
  ASSERT_TRUE(make_folder(dir_.path("My Films")));
  ASSERT_TRUE(make_folder(dir_.path("My Films/Summer Holiday")));
  ASSERT_TRUE(make_folder(dir_.path("elsewhere")));
  zmw::AnimationV3 a;
  a.title = "Holiday";
  a.pictures = {zmw::pattern_picture(320, 200, 5), zmw::solid_picture(100, 100, 1)};
  a.frames = {0, CMD_WAIT, FIRST_PICTURE_WAIT, 1, CMD_WAIT_KEY, CMD_END};
  const std::string film = dir_.path("My Films/Summer Holiday/A Long Film Name.zm");
  write_file(film, zmw::write_v3(a));
  write_file(dir_.path("elsewhere/play.txt"),
             "wait " + std::to_string(DURING_FIRST_PICTURE_MS) +
                 "\ndump-png shot.png\nkey ENTER\nwait 3000\ndump-text browser.txt\nkey ESC\n");
  // The file manager's %f is the one argument; the options for a run without
  // a screen go in front of it.
  RunResult r = run_program(prefix_ + "/bin/zmview",
                            {"--display=none", "--clock=sim", "--script=play.txt", film},
                            dir_.path("elsewhere"), {"XDG_CONFIG_HOME=" + dir_.path("cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  RgbImage shot;
  ASSERT_TRUE(read_png(dir_.path("elsewhere/shot.png"), shot));
  EXPECT_EQ(shot.width, 320);  // the film was playing
  const std::vector<std::string> rows = lines_of(read_text(dir_.path("elsewhere/browser.txt")));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[5].find("ALONGF~1"), std::string::npos) << rows[5];
  EXPECT_NE(rows[22].find("\\MYFILM~1\\SUMMER~1"), std::string::npos) << rows[22];
}

TEST_F(DesktopInstall, TheThumbnailerRunAsItsEntrySaysGivesTheViewersPicture) {
  ASSERT_EQ(install(prefix_).status, 0);
  const std::string entry = read_text(share_ + "/thumbnailers/zmview.thumbnailer");
  EXPECT_NE(entry_value(entry, "MimeType").find(FILM_TYPE), std::string::npos);
  const std::string bin = prefix_ + "/bin/";
  EXPECT_TRUE(tool_available(bin + entry_value(entry, "TryExec")));

  zmw::AnimationV3 a;
  a.title = "Thumbnail";
  a.pictures = {zmw::pattern_picture(200, 150, 3), zmw::solid_picture(320, 200, 1)};
  a.frames = {CMD_FILL_RECT, 0, 0, 319, 199, 40, 0, CMD_WAIT, FIRST_PICTURE_WAIT, 1, CMD_END};
  const std::string film = zmw::write_v3(a);
  write_file(dir_.path("My Film.zm"), film);
  // Exec's words with the file manager's fields filled in (%s size, %i
  // input, %o output), one argument each, as desktop thumbnailers are run.
  std::vector<std::string> words;
  const std::string exec = entry_value(entry, "Exec");
  for (size_t start = 0; start < exec.size();) {
    size_t end = std::min(exec.find(' ', start), exec.size());
    if (end > start) words.push_back(exec.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_GE(words.size(), 1u);
  for (std::string& w : words) {
    if (w == "%s") w = "256";
    if (w == "%i") w = dir_.path("My Film.zm");
    if (w == "%o") w = dir_.path("thumb.png");
  }
  std::string program = bin + words.front();
  words.erase(words.begin());
  RunResult r = run_program(program, words, dir_.root());
  ASSERT_EQ(r.status, 0) << r.err;
  RgbImage thumb, shot;
  std::string why;
  ASSERT_TRUE(read_png(dir_.path("thumb.png"), thumb));
  ASSERT_TRUE(viewer_first_picture(film, shot, why)) << why;
  EXPECT_TRUE(thumbnail_matches(thumb, shot, 256));
}

}  // namespace
