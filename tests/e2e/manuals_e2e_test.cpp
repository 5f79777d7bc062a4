// Every program with a page in docs/man: the page renders without a single
// warning, and the options of its --help and of its page are the same.
// Programs and pages are found by listing, so a new one joins by itself.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

const std::string MAN_FOLDER = std::string(ZM_SOURCE_DIR) + "/docs/man";

std::vector<std::string> pages() {
  std::vector<std::string> out;
  for (const std::string& name : lines_of(run_program("/bin/ls", {MAN_FOLDER}).out))
    if (name.size() > 2 && name.substr(name.size() - 2) == ".1") out.push_back(name);
  return out;
}

bool option_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// The option names in a piece of text: "--name" up to "=" or "[", "-x",
// and a lone "--".
void collect_options(const std::string& text, std::set<std::string>& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i > 0 && option_char(text[i - 1]))) continue;
    size_t end = i + 1;
    while (end < text.size() && option_char(text[end])) ++end;
    std::string word = text.substr(i, end - i);
    bool lone_end_of_options = word == "--";
    bool long_option = word.size() > 2 && word[1] == '-' && std::isalpha(word[2]);
    bool short_option = word.size() == 2 && std::isalpha(static_cast<unsigned char>(word[1]));
    if (lone_end_of_options || long_option || short_option) out.insert(word);
    i = end;
  }
}

// Options of a --help: the first column of the lines that begin with one.
std::set<std::string> help_options(const std::string& help) {
  std::set<std::string> out;
  for (const std::string& line : lines_of(help)) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start == 0 || line[start] != '-') continue;
    size_t gap = line.find("  ", start);
    collect_options(line.substr(start, gap == std::string::npos ? std::string::npos : gap - start),
                    out);
  }
  return out;
}

// Options of a page: the tags of the paragraphs of its OPTIONS section,
// with the font changes and the escaped minus signs taken out.
std::set<std::string> page_options(const std::string& page) {
  std::set<std::string> out;
  std::vector<std::string> lines = lines_of(page);
  bool in_options = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH", 0) == 0) in_options = lines[i] == ".SH OPTIONS";
    if (!in_options || lines[i] != ".TP" || i + 1 >= lines.size()) continue;
    std::string tag;
    const std::string& raw = lines[i + 1];
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\\' && k + 1 < raw.size()) {
        if (raw[k + 1] == '-') tag += '-';
        if (raw[k + 1] == 'f' && k + 2 < raw.size()) ++k;  // \fB, \fI, \fR
        ++k;
        continue;
      }
      tag += raw[k] == '"' ? ' ' : raw[k];
    }
    // The request itself (.B, .BR, .BI) is no option.
    if (!tag.empty() && tag[0] == '.')
      tag = tag.substr(tag.find(' ') == std::string::npos ? tag.size() : tag.find(' '));
    collect_options(tag, out);
  }
  return out;
}

std::string listed(const std::set<std::string>& options) {
  std::string s;
  for (const std::string& o : options) s += o + " ";
  return s;
}

TEST(Manuals, EveryProgramsPageHasTheOptionsOfItsHelpAndNoOther) {
  ASSERT_FALSE(pages().empty());
  for (const std::string& page : pages()) {
    SCOPED_TRACE(page);
    const std::string program = page.substr(0, page.size() - 2);
    ASSERT_TRUE(file_exists(built_program(program))) << "a page without its program";
    TempFolder dir;
    RunResult help =
        run_program(built_program(program), {"--help"}, dir.path(""),
                    {"XDG_CONFIG_HOME=" + dir.path("cfg"), "DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_EQ(help.status, 0) << help.err;
    std::set<std::string> from_help = help_options(help.out);
    std::set<std::string> from_page = page_options(read_text(MAN_FOLDER + "/" + page));
    EXPECT_TRUE(from_help.count("--help") && from_help.count("--version")) << listed(from_help);
    EXPECT_EQ(listed(from_page), listed(from_help));
  }
}

// What the checkers of man pages ask: no warning of any kind from groff,
// and a page man itself can show.
TEST(Manuals, EveryPageRendersWithoutWarnings) {
  if (!tool_available("groff") || !tool_available("man")) GTEST_SKIP() << "groff or man missing";
  for (const std::string& page : pages()) {
    SCOPED_TRACE(page);
    const std::string path = MAN_FOLDER + "/" + page;
    RunResult groff = run_program("/usr/bin/env", {"groff", "-man", "-ww", "-z", path});
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.err, "");
    RunResult man = run_program("/usr/bin/env", {"MANWIDTH=80", "man", "-l", path});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "");
    const std::string program = page.substr(0, page.size() - 2);
    EXPECT_NE(man.out.find(program), std::string::npos);
  }
}

// GNU's conventions: help and version on standard output with status 0,
// the version's first line "PROGRAM VERSION".
TEST(Manuals, EveryProgramAnswersHelpAndVersionTheGnuWay) {
  for (const std::string& page : pages()) {
    const std::string program = page.substr(0, page.size() - 2);
    SCOPED_TRACE(program);
    TempFolder dir;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.path("cfg"),
                                    "DISPLAY=", "WAYLAND_DISPLAY="};
    for (const char* help : {"--help", "-h"}) {
      RunResult r = run_program(built_program(program), {help}, dir.path(""), env);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind("Usage: " + program + " ", 0), 0u) << r.out;
    }
    for (const char* version : {"--version", "-V"}) {
      RunResult r = run_program(built_program(program), {version}, dir.path(""), env);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(line_at(lines_of(r.out), 0), program + " " + ZM_PROJECT_VERSION);
    }
    RunResult bad = run_program(built_program(program), {"--no-such-option"}, dir.path(""), env);
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(line_at(lines_of(bad.err), 1), "Try '" + program + " --help' for more information.");
  }
}

}  // namespace
