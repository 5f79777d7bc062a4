// The viewer run headless: Enter in the browser plays the first file, whose
// frame list chains into the second; Esc in the second's wait for a key only
// goes on, and its end brings the browser back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/support/zm_writer.h"

namespace fs = std::filesystem;

namespace {

// Writes two small films into a temporary folder, runs the viewer there under a timed key script,
// and compares the dumps it leaves with text computed from the films' own palettes. The palettes
// differ only in their green value, so each dump tells which film was up at that moment. Folder
// owns the directory and deletes it at the end of its scope, so every dump has to be read before
// then.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "zmplay-XXXXXX").string();
    // mkdtemp fills in the X's in place; if it fails, root_ stays empty, which the test asserts
    // against before writing anything.
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string path(const std::string& name) const { return (fs::path(root_) / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a dump that was never written
    // fails its comparison.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Components stay within 0 to 63: with green 11, entry 70 is 6, 11, 57.
zmw::Bytes palette_with(uint8_t green) {
  zmw::Bytes p(ZM_PALETTE_SIZE);
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<uint8_t>(i % 64);
    p[3 * i + 1] = green;
    p[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  return p;
}

std::string dac_text(const zmw::Bytes& palette) {
  std::ostringstream out;
  for (size_t i = 0; i < 256; ++i) {
    // int{} makes the bytes print as numbers; a uint8_t would go out as a character.
    out << int{palette[3 * i]} << " " << int{palette[3 * i + 1]} << " " << int{palette[3 * i + 2]}
        << "\n";
  }
  return out.str();
}

std::string viewer() {
  const char* build = std::getenv("ZM_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/zmview";
}

TEST(PlaybackEndToEnd, EnterPlaysTheFileAndItsChain) {
  if (!fs::exists(viewer())) GTEST_SKIP() << "zmview not built";
  Folder dir;
  ASSERT_FALSE(dir.root().empty());

  zmw::AnimationV3 first;
  first.palette = palette_with(11);
  first.pictures = {zmw::solid_picture(320, 200, 3)};
  // Picture 0, a 3 s wait, then the chain command with the next film's name, one letter per entry
  // and closed by 0, without the extension.
  first.frames = {0, CMD_WAIT, 300, CMD_CHAIN, 'S', 'E', 'C', 'O', 'N', 'D', 0};
  dir.write("FIRST.ZM", zmw::write_v3(first));

  zmw::AnimationV3 second;
  second.palette = palette_with(42);
  second.pictures = {zmw::solid_picture(320, 200, 4)};
  second.frames = {0, CMD_WAIT_KEY, CMD_END};
  dir.write("SECOND.ZM", zmw::write_v3(second));

  // The second dump falls 6.5 s after Enter, well past the first film's 3 s wait.
  dir.write("play.txt",
            "wait 2000\nkey ENTER\n"
            "wait 2500\ndump-dac first.txt\n"   // in the first file's 3 s wait
            "wait 4000\ndump-dac second.txt\n"  // in the second file's wait for a key
            "key ESC\nwait 3000\ndump-text browser.txt\nquit\n");
  // Pointing XDG_CONFIG_HOME at the folder keeps the run away from the user's own settings.
  std::string command = "cd '" + dir.root() + "' && XDG_CONFIG_HOME='" + dir.root() + "' '" +
                        viewer() + "' --display=none --script=play.txt > out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << dir.read("out.txt");

  EXPECT_EQ(dir.read("first.txt"), dac_text(first.palette));
  EXPECT_EQ(dir.read("second.txt"), dac_text(second.palette));
  EXPECT_NE(dir.read("browser.txt").find("FIRST"), std::string::npos) << dir.read("browser.txt");
}

}  // namespace
