/*
 * Runs a converter's main function inside the test process, with the real standard output
 * redirected for that one call, and then lets the test read the exit status, the captured text and
 * the cells left in text memory at B800:0000. The redirection lasts as long as a StandardOutput
 * object lives, so every run ends with descriptor 1 put back. Two free functions build screen
 * blocks with telling pixels and cut such blocks into pictures.
 */
#include "tests/converters/converter_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "converters/zm-conv/zm_conv_main.h"
#include "converters/zmconv12/zmconv12_main.h"
#include "platform/dos/dos_boot.h"
#include "platform/machine/memory.h"

StandardOutput::StandardOutput(Kind kind, const std::string& file_path) {
  // Text buffered before the switch belongs to the old output; unflushed, it would come out on the
  // new one.
  std::fflush(stdout);
  if (kind == TERMINAL) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // Leaving early keeps ready_ false, and the destructor still closes whatever was opened.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    target_ = ::open(name, O_RDWR | O_NOCTTY);
  } else {
    target_ = ::open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (target_ < 0) return;
  saved_ = dup(STDOUT_FILENO);
  ready_ = saved_ >= 0 && dup2(target_, STDOUT_FILENO) >= 0;
}

StandardOutput::~StandardOutput() {
  // Flushed while descriptor 1 still points at the target, or the end of the run's text would miss
  // it.
  std::fflush(stdout);
  if (saved_ >= 0) {
    dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  if (target_ >= 0) ::close(target_);
  if (master_ >= 0) ::close(master_);
}

int ConverterTest::run(int (*program_main)(int, char**), const std::vector<std::string>& args,
                       StandardOutput::Kind output) {
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, which must not change from here on.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  StandardOutput redirect(output, m.host_path("stdout.txt"));
  EXPECT_TRUE(redirect.ready());
  const int status = program_main(static_cast<int>(all.size()), argv.data());
  // As the platform ends a program that returned by itself.
  dos_program_ended();
  return status;
}

int ConverterTest::zm_conv(const std::vector<std::string>& args, StandardOutput::Kind output) {
  std::vector<std::string> all = {"Z:\\ZM-CONV.EXE"};
  all.insert(all.end(), args.begin(), args.end());
  return run(zm_conv_main, all, output);
}

int ConverterTest::zmconv12(const std::vector<std::string>& args, StandardOutput::Kind output) {
  std::vector<std::string> all = {"Z:\\ZMCONV12.EXE"};
  all.insert(all.end(), args.begin(), args.end());
  return run(zmconv12_main, all, output);
}

namespace {
constexpr int COLUMNS = 80;
const uint8_t* text_memory() { return mem_at(FarPtr{0xB800, 0}); }
}  // namespace

std::string ConverterTest::row(int number) const {
  std::string out;
  // A cell is two bytes, character then attribute, so row 7 starts at byte 6 * 80 * 2 = 960.
  for (int x = 0; x < COLUMNS; ++x)
    out += static_cast<char>(text_memory()[((number - 1) * COLUMNS + x) * 2]);
  return out;
}

uint8_t ConverterTest::attribute(int column, int row) const {
  return text_memory()[((row - 1) * COLUMNS + column - 1) * 2 + 1];
}

zmw::Bytes numbered_block(int block) {
  zmw::Bytes b(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      b[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(x * 3 + y * 7 + block * 101);
  // The sum is kept modulo 256: pixel (319, 199) of block 1 is 957 + 1393 + 101 = 2451, stored as
  // 147.
  return b;
}

std::vector<zmw::Picture> tiles_of(const zmw::Bytes& block, uint8_t format) {
  const int across = 1 << format;  // tiles in a row: 1, 2, 4
  const int width = 320 / across, height = 200 / across;
  std::vector<zmw::Picture> out;
  // Tiles come out row by row: in format 1 they are 160x100, and the third starts at byte 100 *
  // 320 = 32000.
  for (int tile_row = 0; tile_row < across; ++tile_row) {
    for (int tile_column = 0; tile_column < across; ++tile_column) {
      zmw::Picture p;
      p.width = static_cast<int16_t>(width);
      p.height = static_cast<int16_t>(height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          p.pixels.push_back(
              block[static_cast<size_t>((tile_row * height + y) * 320 + tile_column * width + x)]);
      out.push_back(p);
    }
  }
  return out;
}
