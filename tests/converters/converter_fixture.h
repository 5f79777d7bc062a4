#pragma once
// A converter run inside the test on a fresh machine: its arguments, what
// its screen shows, and where its standard output goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"

// Standard output on a terminal (a pseudo-terminal of the test's own) or
// in a file, for the length of one run.
class StandardOutput {
 public:
  enum Kind { TERMINAL, FILE };
  StandardOutput(Kind kind, const std::string& file_path);
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  bool ready() const { return ready_; }

 private:
  int saved_ = -1, target_ = -1, master_ = -1;
  bool ready_ = false;
};

class ConverterTest : public ::testing::Test {
 protected:
  // argv[0] is the program's DOS path; the rest as given.
  int run(int (*program_main)(int, char**), const std::vector<std::string>& args,
          StandardOutput::Kind output = StandardOutput::TERMINAL);
  int zm_conv(const std::vector<std::string>& args = {},
              StandardOutput::Kind output = StandardOutput::TERMINAL);
  int zmconv12(const std::vector<std::string>& args = {},
               StandardOutput::Kind output = StandardOutput::TERMINAL);
  // Text row (1-based) of the screen, 80 characters.
  std::string row(int number) const;
  uint8_t attribute(int column, int row) const;
  // What the last run wrote to a redirected standard output.
  std::string output() const { return m.read_file("stdout.txt"); }

  TestMachine m;
};

// Screen block b whose pixel at (x, y) is a function of b, x and y, so any
// misplaced byte shows.
zmw::Bytes numbered_block(int block);
// The pictures a screen block of `format` holds, cut by coordinates.
std::vector<zmw::Picture> tiles_of(const zmw::Bytes& block, uint8_t format);
