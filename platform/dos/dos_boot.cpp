// DOS start-up, the break and critical-error interrupts, and the small services.
#include <cerrno>
#include <cstring>

#include "platform/bios/bios.h"
#include "platform/devices/keyboard.h"
#include "platform/dos/dos_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"

DosState dos_state;

namespace {

constexpr uint8_t BREAK_VECTOR = 0x23;
constexpr uint8_t CRITICAL_VECTOR = 0x24;
// Answers of an INT 24h handler in AL.
constexpr uint8_t CRITICAL_IGNORE = 0;
constexpr uint8_t CRITICAL_RETRY = 1;
constexpr uint8_t CRITICAL_ABORT = 2;
// AH bits: write operation, data area, fail and retry allowed (ignore is
// not offered, so an ignore answer counts as fail, as DOS does).
constexpr uint8_t CRITICAL_AH_WRITE = 0x01;
constexpr uint8_t CRITICAL_AH_DATA_AREA = 0x06;
constexpr uint8_t CRITICAL_AH_FAIL_ALLOWED = 0x08;
constexpr uint8_t CRITICAL_AH_RETRY_ALLOWED = 0x10;
// A handler that always answers retry on a disk that stays gone would hang
// the program; after this many retries the call fails.
constexpr int CRITICAL_MAX_RETRIES = 16;
// Longer than any run of polls a program makes between steps of its own work
// (a fade polls once a step, some steps write nothing), short enough that a
// wait loop costs the host next to nothing before it sleeps.
constexpr uint32_t DOS_POLLS_BEFORE_WAIT = 1000;

// Without a program handler, Ctrl-C ends the program.
void default_break_handler(CpuRegs&) { machine_power_off(); }

void default_critical_handler(CpuRegs& regs) { regs.set_al(3); }

}  // namespace

void dos_reset_state() {
  dos_close_all_handles();
  DosChildHook before = dos_state.before_child;
  DosChildHook after = dos_state.after_child;
  DosWaitHook waiting = dos_state.while_child;
  DosReadOpenHook read_open = dos_state.read_open;
  dos_state = DosState();
  dos_state.before_child = before;
  dos_state.after_child = after;
  dos_state.while_child = waiting;
  dos_state.read_open = read_open;
}

void dos_boot(const DosConfig& config) {
  dos_reset_state();
  // Before the drives: a start folder's own drive is added to the options.
  dos_state.machine_options = config.machine_options;
  dos_decode_aliases(config.inherited_aliases);
  dos_map_drives(config);
  dos_state.program_dir = config.program_host_dir;
  dos_state.config_dir = config.config_host_dir;
  for (const std::string& s : config.environment) dos_putenv(s.c_str());
  vector_set(BREAK_VECTOR, register_native(default_break_handler));
  vector_set(CRITICAL_VECTOR, register_native(default_critical_handler));
}

void dos_set_read_open_hook(DosReadOpenHook hook) { dos_state.read_open = hook; }

void dos_set_child_hooks(DosChildHook before, DosChildHook after) {
  dos_state.before_child = before;
  dos_state.after_child = after;
}

void dos_set_child_wait_hook(DosWaitHook hook) { dos_state.while_child = hook; }

namespace {

void take_break() {
  if (!keyboard_take_break_request()) return;
  CpuRegs regs;
  raise_interrupt(BREAK_VECTOR, regs);
  // A handler that answers with carry set asks DOS to end the program.
  if (regs.carry) machine_power_off();
}

}  // namespace

void dos_enter() {
  safe_point(DOS_CALL_COST_NS);
  take_break();
  dos_settle_pending_delete();
}

// The first polls of a run are plain calls: a program that polls between
// steps of its own work must not lose time to a wait; a long run is a wait loop.
void dos_enter_poll(DosPollRun& run, Nanos next_change) {
  // Any other platform call since the last poll (a delay, a port, a BIOS
  // call) means the program is working between polls, not waiting.
  run.length = run.calls_after_last == clock_call_count() ? run.length + 1 : 1;
  if (run.length > DOS_POLLS_BEFORE_WAIT)
    poll_point(DOS_CALL_COST_NS, next_change);
  else
    safe_point(DOS_CALL_COST_NS);
  run.calls_after_last = clock_call_count();
  take_break();
  dos_settle_pending_delete();
}

uint16_t dos_note_critical(uint8_t drive, bool write, uint8_t code) {
  dos_state.critical = DosCritical{drive, write, code};
  return DOS_CRITICAL;
}

uint16_t dos_host_error(int error, uint8_t drive, bool write, uint16_t not_found) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return not_found;
    case EMFILE:
    case ENFILE:
      return DOS_ERROR_TOO_MANY_FILES;
    case ENOMEM:
      return DOS_ERROR_INSUFFICIENT_MEMORY;
    case EROFS:
      return dos_note_critical(drive, write, CRITICAL_WRITE_PROTECT);
    case EIO:
      return dos_note_critical(drive, write, write ? CRITICAL_WRITE_FAULT : CRITICAL_READ_FAULT);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
      return dos_note_critical(drive, write, CRITICAL_NOT_READY);
    default:
      return DOS_ERROR_ACCESS_DENIED;
  }
}

bool dos_critical_retry(int tries) {
  const DosCritical c = dos_state.critical;
  CpuRegs regs;
  regs.set_ah(static_cast<uint8_t>(CRITICAL_AH_FAIL_ALLOWED | CRITICAL_AH_RETRY_ALLOWED |
                                   CRITICAL_AH_DATA_AREA | (c.write ? CRITICAL_AH_WRITE : 0)));
  regs.set_al(c.drive);
  regs.di = c.code;
  call_interrupt_handler(vector_get(CRITICAL_VECTOR), regs);
  switch (regs.al()) {
    case CRITICAL_RETRY:
      return tries < CRITICAL_MAX_RETRIES;
    case CRITICAL_ABORT:
      machine_power_off();
    case CRITICAL_IGNORE:
    default:
      return false;
  }
}

// --- 2Ch, 0Bh, 35h/25h ---

namespace {
// True hundredths: whole ticks plus the part of the present one, so a delay
// measured against this clock is not rounded to 55 ms steps. The day's
// ticks are spread evenly over its hundredths, counted in 1/65536 ticks.
constexpr uint64_t HUNDREDTHS_PER_DAY = 24ull * 60 * 60 * 100;
constexpr uint64_t TICK_PARTS = PIT_CLOCKS_PER_BIOS_TICK;
constexpr uint64_t PARTS_PER_DAY = BIOS_TICKS_PER_DAY * TICK_PARTS;

uint64_t day_parts_now() {
  uint32_t ticks = mem_read32(FarPtr{BIOS_DATA_SEGMENT, BIOS_TICK_OFFSET});
  uint64_t part = static_cast<uint64_t>(bios_time_into_tick()) * TICK_PARTS / BIOS_TICK_NS;
  return static_cast<uint64_t>(ticks % BIOS_TICKS_PER_DAY) * TICK_PARTS + part;
}

uint64_t hundredths_of(uint64_t parts) { return parts * HUNDREDTHS_PER_DAY / PARTS_PER_DAY; }

// When the clock shows its next hundredth, should no tick come first.
Nanos next_hundredth_at() {
  uint64_t parts = day_parts_now();
  uint64_t next = hundredths_of(parts) + 1;
  uint64_t parts_then = (next * PARTS_PER_DAY + HUNDREDTHS_PER_DAY - 1) / HUNDREDTHS_PER_DAY;
  uint64_t wait_parts = parts_then > parts ? parts_then - parts : 1;
  return clock_now() + (wait_parts * BIOS_TICK_NS + TICK_PARTS - 1) / TICK_PARTS;
}
}  // namespace

DosTime dos_get_time() {
  // A program that waits for the clock to move wakes at each hundredth.
  dos_enter_poll(dos_state.time_polls, next_hundredth_at());
  uint64_t t = hundredths_of(day_parts_now()) % HUNDREDTHS_PER_DAY;
  DosTime time;
  time.hour = static_cast<uint8_t>(t / 360000);
  time.minute = static_cast<uint8_t>(t / 6000 % 60);
  time.second = static_cast<uint8_t>(t / 100 % 60);
  time.hundredths = static_cast<uint8_t>(t % 100);
  return time;
}

bool dos_input_status() {
  dos_enter_poll(dos_state.input_polls);
  return keyboard_has_key();
}

FarPtr dos_get_vector(uint8_t number) {
  dos_enter();
  return vector_get(number);
}

void dos_set_vector(uint8_t number, FarPtr handler) {
  dos_enter();
  vector_set(number, handler);
}

// --- Environment ---

namespace {

bool names_match(const std::string& entry, const char* name, size_t length) {
  return entry.size() > length && entry.compare(0, length, name, length) == 0 &&
         entry[length] == '=';
}

}  // namespace

const char* dos_getenv(const char* name) {
  if (name == nullptr) return nullptr;
  size_t length = std::strlen(name);
  for (const std::string& entry : dos_state.environment)
    if (names_match(entry, name, length)) return entry.c_str() + length + 1;
  return nullptr;
}

int dos_putenv(const char* assignment) {
  if (assignment == nullptr) return -1;
  const char* eq = std::strchr(assignment, '=');
  if (eq == nullptr || eq == assignment) return -1;
  size_t length = static_cast<size_t>(eq - assignment);
  for (auto it = dos_state.environment.begin(); it != dos_state.environment.end(); ++it) {
    if (names_match(*it, assignment, length)) {
      if (eq[1] == '\0')
        dos_state.environment.erase(it);
      else
        *it = assignment;
      return 0;
    }
  }
  if (eq[1] != '\0') dos_state.environment.emplace_back(assignment);
  return 0;
}

DosConfig dos_config_over_folder(const std::string& folder) {
  DosConfig dos;
  dos.drives.push_back({'C', folder});
  dos.current_host_dir = folder;
  dos.program_host_dir = folder;
  dos.config_host_dir = folder;
  return dos;
}
