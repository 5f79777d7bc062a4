/*
 * Boots a PC with a simulated clock over a temporary host folder and gives tests access to the
 * files in it. The constructor turns its arguments into machine and DOS settings, boots, and then
 * resets the viewer's and the converters' state. The file methods join a relative path to the root
 * and go straight to the host's file system.
 */
#include "tests/support/test_machine.h"

#include <filesystem>
#include <fstream>

#include "converters/converter_state.h"
#include "viewer/shell/viewer_state.h"

namespace fs = std::filesystem;

TestMachine::TestMachine(uint32_t heap_kb, TestXms xms, const TestCard& card) {
  MachineConfig machine;
  machine.clock = ClockMode::SIMULATED;
  machine.heap_kb = heap_kb;
  machine.xms_present = xms.present;
  machine.xms_kb = xms.kb;
  machine.sound_card = card.choice;
  machine.card_irq = card.irq;
  machine.dsp_version = card.dsp_version;
  machine.mic = card.mic;
  machine.start_ticks = TEST_START_TICKS;
  // `root_` is already set here, as members are initialised before the constructor's body runs.
  DosConfig dos = dos_config_over_folder(root_);
  dos.environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"};
  boot_platform(machine, dos);
  // A fresh PC runs a fresh program: nothing a test before left behind.
  reset_viewer_state();
  reset_converter_state();
}

TestMachine::~TestMachine() = default;

std::string TestMachine::host_path(const std::string& relative) const {
  return (fs::path(root_) / relative).string();
}

void TestMachine::write_file(const std::string& relative, const std::string& bytes) const {
  fs::path p = fs::path(root_) / relative;
  // A test can write into a subfolder without making it first.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestMachine::read_file(const std::string& relative) const {
  fs::path p = fs::path(root_) / relative;
  std::error_code ec;
  auto size = static_cast<size_t>(fs::file_size(p, ec));
  // A missing file reads as an empty string, just like a file of no bytes; file_exists tells them
  // apart.
  if (ec) return {};
  std::string bytes(size, '\0');
  std::ifstream in(p, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

bool TestMachine::file_exists(const std::string& relative) const {
  return fs::exists(fs::path(root_) / relative);
}
