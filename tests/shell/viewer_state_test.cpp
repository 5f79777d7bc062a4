// One reset brings every program-wide record of the viewer back to its state
// at program start, and no record's reset is left out of it.
#include "viewer/shell/viewer_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/textscreen/text_screen.h"
#include "tests/support/test_machine.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/main_loop.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_state.h"
#include "viewer/sound/speaker_output.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/messages.h"

namespace {

namespace fs = std::filesystem;

// One row of the reset test: disturb changes a record, and as_at_start must look at what disturb
// changed, or the row proves nothing about the reset.
struct RecordCase {
  const char* record;
  std::function<void()> disturb;
  std::function<bool()> as_at_start;
};

TEST(ViewerState, OneResetBringsEveryRecordBackAsAtProgramStart) {
  TestMachine machine;
  const RecordCase cases[] = {
      {"shell",
       [] {
         shell.pending_status = LOAD_DISK_ERROR;
         std::strcpy(shell.current_file_name, "FILM.ZM");
         std::strcpy(shell.settings_path, "C:\\X.CFG");
       },
       [] {
         return shell.pending_status == LOAD_OK && shell.current_file_name[0] == '\0' &&
                shell.settings_path[0] == '\0';
       }},
      {"settings", [] { save_counter = 77; }, [] { return save_counter == 0; }},
      {"main loop", [] { main_loop_state.first_file = 0; },
       [] { return main_loop_state.first_file == 1; }},
      {"text palette", [] { text_palette.colour[3].red = 1; },
       [] { return std::memcmp(&text_palette, &DEFAULT_TEXT_PALETTE, sizeof text_palette) == 0; }},
      {"browser",
       [] {
         browser.page_start = 41;
         browser.remembered_entry = 45;
         browser.file_info_enabled = 0;
         browser.entry_table[3].tagged = 1;
       },
       [] {
         // Zero is not the start value everywhere: page_start begins at 1 and file_info_enabled is
         // on, so clearing the record to zeros would not pass.
         return browser.page_start == 1 && browser.remembered_entry == 0 &&
                browser.file_info_enabled == 1 && browser.entry_table[3].tagged == 0;
       }},
      {"language", [] { language = LANGUAGE_ITALIAN; },
       [] { return language == LANGUAGE_ENGLISH; }},
      {"picture store",
       [] {
         animation.xms_present = true;
         animation.header.picture_count = 9;
         // The address is made up and nothing is allocated there; the check only asks whether the
         // pointer is null again.
         animation.frame_list = FarPtr{0x2000, 0};
       },
       [] {
         return !animation.xms_present && animation.header.picture_count == 0 &&
                animation.frame_list.is_null();
       }},
      {"timing",
       [] {
         timing.speed_index = 0;
         timing.delay_factor = 3.0f;
       },
       [] { return timing.speed_index == DEFAULT_SPEED_INDEX && timing.delay_factor == 1.0f; }},
      {"sound",
       [] {
         sound.sound_device = SOUND_NONE;
         sound.card_flag = 0;
       },
       [] { return sound.sound_device == SOUND_SPEAKER && sound.card_flag == 1; }},
      {"speaker",
       [] {
         speaker.speaker_playing = 1;
         speaker.speaker_enabled = 0;
         // Only the flag in the record changes; no interrupt vector is taken here.
         speaker.hooked = true;
       },
       [] {
         // speaker_free is checked although disturb leaves it alone, because its start value is 1
         // and a reset that only cleared the record would lose it.
         return speaker.speaker_playing == 0 && speaker.speaker_enabled == 1 &&
                speaker.speaker_free == 1 && !speaker.hooked;
       }},
  };
  // All records are disturbed before the single reset, so one call has to restore them together.
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_TRUE(c.as_at_start()) << "a fresh machine starts a fresh viewer";
    c.disturb();
    ASSERT_FALSE(c.as_at_start()) << "the case disturbs nothing";
  }
  reset_viewer_state();
  // EXPECT rather than ASSERT, so that one run names every record that was not restored.
  for (const RecordCase& c : cases) EXPECT_TRUE(c.as_at_start()) << c.record;
}

// A file that cannot be opened gives an empty string, not an error; callers notice it by what they
// fail to find in the text.
std::string read_source(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Headers of the program's own code, under viewer/ and common/.
std::vector<fs::path> program_headers(const fs::path& root) {
  std::vector<fs::path> out;
  for (const char* folder : {"viewer", "common"}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder))
      if (e.path().extension() == ".h") out.push_back(e.path());
  }
  return out;
}

// Three steps up from this file: tests/shell, tests, then the root. Moving the file to another
// depth means changing the number of steps.
fs::path source_root() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

// Matches a declaration without parameters that ends in a semicolon, and captures the name. A
// reset that takes arguments or has its body in the header is not counted.
const std::regex RESET_DECLARATION(R"(\bvoid\s+(reset_\w+)\s*\(\s*\)\s*;)");

// The reset of a record lives beside it, as reset_<record>() in its header;
// one left out of reset_viewer_state would leak from one test to the next.
TEST(ViewerState, EveryResetDeclaredInTheProgramIsCalled) {
  const fs::path root = source_root();
  const std::string one_reset = read_source(root / "viewer/shell/viewer_state.cpp");
  // Stops here when the root is wrong, before the directory walk below, which throws if a folder
  // is missing.
  ASSERT_NE(one_reset.find("void reset_viewer_state()"), std::string::npos)
      << "sources not found under " << root;

  // A set, so a reset declared in two headers is looked for once.
  std::set<std::string> declared;
  for (const fs::path& header : program_headers(root)) {
    const std::string text = read_source(header);
    for (std::sregex_iterator m(text.begin(), text.end(), RESET_DECLARATION), end; m != end; ++m)
      declared.insert((*m)[1].str());
  }
  // The one reset is declared in a header as well and would otherwise be required to call itself.
  // Removing it first also keeps it out of the count below.
  declared.erase("reset_viewer_state");
  EXPECT_GE(declared.size(), 9u) << "the declarations were not found";
  for (const std::string& reset : declared) {
    // The call must stand in viewer_state.cpp itself; one made through a helper in another source
    // is not found.
    const std::regex call("\\b" + reset + R"(\s*\(\s*\)\s*;)");
    EXPECT_TRUE(std::regex_search(one_reset, call)) << reset << " is not called";
  }
}

// A program-wide variable shared through a header is a record: its header
// offers the reset that brings it back.
TEST(ViewerState, EveryRecordSharedThroughAHeaderHasAReset) {
  // Matches a variable with a one-word type and optional array bounds, such as "extern Foo
  // table[4][2];". Constants are passed over because they never change, and functions because a
  // parenthesis does not fit the pattern.
  const std::regex shared_variable(R"(\bextern\s+(?!const\b)[\w:]+\s+\w+\s*(\[[^\]]*\]\s*)*;)");
  int records = 0;
  for (const fs::path& header : program_headers(source_root())) {
    const std::string text = read_source(header);
    const bool has_record = std::regex_search(text, shared_variable);
    // Counts headers, not variables: a header sharing three variables adds 1, and one reset
    // declared in it is enough.
    records += has_record ? 1 : 0;
    if (has_record) {
      EXPECT_TRUE(std::regex_search(text, RESET_DECLARATION)) << header << " has no reset";
    }
  }
  // Without this lower bound, a pattern that matched nothing would let the test pass with no
  // header checked.
  EXPECT_GE(records, 9) << "the records were not found";
}

}  // namespace
