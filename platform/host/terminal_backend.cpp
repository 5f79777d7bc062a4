// The screen in an ANSI terminal (xterm, tmux, the Linux console): text
// cells in the colours the terminal has, mode 13h as kitty or sixel
// pictures where the terminal answers for them and as half blocks
// elsewhere, keys from the terminal's escape sequences. The terminal itself
// (its modes, and putting them back) is terminal_session's.
#include "platform/host/terminal_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/dos/dos_boot.h"
#include "platform/host/backend.h"
#include "platform/host/os/host_console.h"
#include "platform/host/pc_keys.h"
#include "platform/host/power_keys.h"
#include "platform/host/terminal_colours.h"
#include "platform/host/terminal_keys.h"
#include "platform/host/terminal_pictures.h"
#include "platform/host/terminal_query.h"
#include "platform/host/terminal_screen.h"
#include "platform/host/terminal_session.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"

namespace {

constexpr size_t KEY_READ_BYTES = 256;
// A picture costs a few hundred kilobytes: a fade's every step need not go.
constexpr int64_t PICTURE_INTERVAL_MS = 40;
// How long after an unanswered question a late answer is still looked for.
constexpr int64_t LATE_ANSWER_MS = 3000;
constexpr char SMALL_NOTICE[] = "make the terminal at least 80 \u00d7 25";
// Colours are reset before erasing, as many terminals fill erased cells with the current
// background.
constexpr char CLEAR_SCREEN[] = "\x1b[0m\x1b[2J\x1b[H";

// Host time, not machine time. The monotonic clock does not jump when the host's date is set, so
// the intervals measured here hold.
int64_t host_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Each pump passes waiting keys to the machine, then writes the screen if it changed. Terminal
// modes and flags live in the global g_terminal, which make_terminal_backend fills before
// construction; what was last drawn lives here.
class TerminalBackend final : public DisplayBackend {
 public:
  TerminalBackend(TerminalGraphics graphics, TerminalColours colours)
      : graphics_(graphics), colours_(colours) {
    terminal_install_handlers();
    terminal_enter();
    // Asked only after terminal_enter, because the answer arrives on standard input among the
    // typed keys.
    if (graphics_ == TerminalGraphics::AUTO) graphics_ = ask_graphics();
    dos_set_child_hooks(terminal_before_child, terminal_after_child);
    host_console_hold();
  }
  ~TerminalBackend() override { shutdown(); }

  void pump() override {
    if (done_ || !g_terminal.active) return;
    read_keys();
    // Ahead of show_screen, so a redraw requested here is carried out in the same pump.
    notice_reset_terminal();
    show_screen();
  }

  bool interactive() const override { return g_terminal.raw_input && !input_closed_; }

  // The destructor calls this again, and done_ makes the second call do nothing. The final text is
  // composed while the machine's screen is still to be read, but written only after
  // terminal_restore, so that restoring the terminal does not take it away.
  void shutdown() override {
    if (done_) return;
    done_ = true;
    std::string lines;
    if (g_terminal.keep_final_screen && vga_state().mode == VideoMode::TEXT_80X25) {
      lines = terminal_final_screen_lines();
    }
    dos_set_child_hooks(nullptr, nullptr);
    terminal_restore();
    terminal_write_all(lines.data(), lines.size());
    host_console_release();
    terminal_remove_handlers();
  }

 private:
  // The terminal's answer, with a short time limit; keys typed meanwhile
  // are kept for the program.
  TerminalGraphics ask_graphics() {
    // Without raw input no answer could be read, so half blocks are used without asking.
    if (!g_terminal.raw_input) return TerminalGraphics::BLOCKS;
    terminal_write_all(TERMINAL_GRAPHICS_QUERY, sizeof TERMINAL_GRAPHICS_QUERY - 1);
    std::string received;
    const int64_t deadline = host_milliseconds() + TERMINAL_QUERY_MS;
    TerminalQueryAnswer answer;
    for (;;) {
      // The time left is worked out anew each round, so signals and answers that come in pieces
      // cannot stretch the limit. The answer is sought in everything received so far, as one read
      // may end in the middle of it.
      int64_t left = deadline - host_milliseconds();
      if (left <= 0) break;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      int ready = poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[KEY_READ_BYTES];
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
      answer = terminal_query_answer(received);
      if (answer.complete) break;
    }
    // Looked at once more because the loop can end without a complete answer; what was typed until
    // then must still be sorted out.
    answer = terminal_query_answer(received);
    // A slow terminal's answer may still come: it must not be read as keys.
    if (!answer.complete) late_answer_until_ms_ = host_milliseconds() + LATE_ANSWER_MS;
    // These keys wait in keys_ until the first read_keys delivers them.
    if (!answer.other_input.empty()) {
      terminal_keys_feed(decoder_, reinterpret_cast<const uint8_t*>(answer.other_input.data()),
                         answer.other_input.size(), keys_);
      last_input_ms_ = host_milliseconds();
    }
    return answer.graphics;
  }

  void read_keys() {
    if (!interactive()) return;
    uint8_t buffer[KEY_READ_BYTES];
    for (;;) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      // A timeout of zero: the pump takes what is there and never waits for a key.
      if (poll(&p, 1, 0) <= 0) break;
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
      if (n <= 0) {  // hung up: nobody can type any more
        input_closed_ = true;
        break;
      }
      // Soon after an unanswered question the bytes pass through the answer parser first, and only
      // what it does not claim reaches the key decoder.
      if (host_milliseconds() < late_answer_until_ms_) {
        TerminalQueryAnswer late = terminal_query_answer(
            std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n)));
        terminal_keys_feed(decoder_, reinterpret_cast<const uint8_t*>(late.other_input.data()),
                           late.other_input.size(), keys_);
      } else {
        terminal_keys_feed(decoder_, buffer, static_cast<size_t>(n), keys_);
      }
      last_input_ms_ = host_milliseconds();
    }
    // An escape byte may be the Esc key or the start of a longer sequence. Only silence tells them
    // apart, so the decoder's unfinished input is settled once nothing has come for
    // TERMINAL_ESC_PAUSE_MS.
    if (terminal_keys_waiting(decoder_) &&
        host_milliseconds() - last_input_ms_ >= TERMINAL_ESC_PAUSE_MS) {
      terminal_keys_flush(decoder_, keys_);
    }
    const int64_t now_ms = host_milliseconds();
    for (const TerminalKeyPress& k : keys_) {
      // Checked before delivery, so the first two Ctrl+C of a run still reach the program. Keys
      // handled in one pump share now_ms, so three Ctrl+C read together count as within the
      // window.
      if (pc_power_off_key(k.key, k.modifiers) ||
          break_run_powers_off(breaks_, k.key, k.modifiers, now_ms)) {
        keys_.clear();
        machine_power_off();
      }
      pc_deliver(pc_keystroke(k.key, k.modifiers));
    }
    keys_.clear();
  }

  // A child program that shared the terminal may have put it back to normal
  // when it ended: take it over again and redraw everything.
  void notice_reset_terminal() {
    if (!g_terminal.raw_input) return;
    termios now{};
    if (tcgetattr(STDIN_FILENO, &now) != 0) return;
    // Only these three flags are compared: line editing, echo and signal keys tell that the modes
    // were put back, and other differences do not cause a redraw.
    constexpr tcflag_t WATCHED = ICANON | ECHO | ISIG;
    if ((now.c_lflag & WATCHED) == (g_terminal.raw.c_lflag & WATCHED)) return;
    terminal_enter();
    g_terminal.redraw = 1;
  }

  void show_screen() {
    // These values stand when the size cannot be had or is reported as zero: a standard text
    // screen of unknown pixel size.
    int columns = TEXT_COLUMNS, rows = TEXT_ROWS, width_px = 0, height_px = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
      width_px = size.ws_xpixel;
      height_px = size.ws_ypixel;
    }
    if (g_terminal.redraw) {
      // Cleared before drawing, so a request raised meanwhile stands for the next look.
      g_terminal.redraw = 0;
      forget_shown();
    }
    const VgaState& vga = vga_state();
    bool resized = columns != shown_.columns || rows != shown_.rows;
    if (columns < TEXT_COLUMNS || rows < TEXT_ROWS) {
      if (resized || !small_notice_shown_) show_small_notice(columns, rows);
      return;
    }
    if (small_notice_shown_) {
      small_notice_shown_ = false;
      forget_shown();
      resized = true;
    }
    bool pictures = vga.mode == VideoMode::GRAPHICS_320X200 &&
                    (graphics_ == TerminalGraphics::KITTY || graphics_ == TerminalGraphics::SIXEL);
    // The generation alone is not enough: a picture held back below must still go out when nothing
    // further changes.
    if (!resized && vga.generation == shown_generation_ && !picture_pending_) return;
    // With a picture sent at 1000 ms, a change at 1015 ms is held and goes out at the first pump
    // from 1040 ms on, with the memory as it is then. shown_generation_ stays behind until that
    // happens. A resize does not wait.
    if (pictures && !resized && host_milliseconds() - last_picture_ms_ < PICTURE_INTERVAL_MS) {
      picture_pending_ = true;
      return;
    }
    shown_generation_ = vga.generation;
    picture_pending_ = false;
    out_.clear();
    if (!pictures && picture_on_screen_) {
      // Sixel pixels stay until written over: start from a clean screen.
      if (graphics_ == TerminalGraphics::KITTY) out_ += KITTY_DELETE_ALL;
      out_ += CLEAR_SCREEN;
      picture_on_screen_ = false;
      // The screen was just erased, so comparing with the old cells would leave out those that
      // seem unchanged.
      shown_ = TerminalGrid{};
    }
    if (pictures) {
      // The cells go blank under the picture.
      wanted_.columns = columns;
      wanted_.rows = rows;
      wanted_.cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows),
                           TerminalCell{' ', 0, 0});
      // The blank cells go into out_ before the picture; written after it, they would wipe out
      // sixel pixels.
      terminal_update(shown_, wanted_, out_, colours_);
      PictureFit fit = terminal_picture_fit(columns, rows, width_px, height_px);
      const uint8_t* frame = mem_at(FarPtr{GRAPHICS_SEGMENT, 0});
      if (graphics_ == TerminalGraphics::KITTY) {
        kitty_picture(frame, vga.dac, fit, out_);
        g_terminal.kitty_pictures = 1;
      } else {
        sixel_picture(frame, vga.dac, fit, out_);
      }
      picture_on_screen_ = true;
      last_picture_ms_ = host_milliseconds();
    } else if (vga.mode == VideoMode::GRAPHICS_320X200) {
      terminal_compose_graphics(mem_at(FarPtr{GRAPHICS_SEGMENT, 0}), vga.dac, columns, rows,
                                wanted_, vga.graphics_text);
      terminal_update(shown_, wanted_, out_, colours_);
    } else {
      terminal_compose_text(mem_at(FarPtr{TEXT_SEGMENT, 0}), vga.dac, columns, rows, wanted_);
      terminal_update(shown_, wanted_, out_, colours_);
    }
    terminal_write_all(out_.data(), out_.size());
  }

  // Everything is drawn anew at the next look.
  void forget_shown() {
    shown_ = TerminalGrid{};
    if (picture_on_screen_) {
      out_.clear();
      if (graphics_ == TerminalGraphics::KITTY) out_ += KITTY_DELETE_ALL;
      out_ += CLEAR_SCREEN;
      terminal_write_all(out_.data(), out_.size());
      picture_on_screen_ = false;
    }
  }

  void show_small_notice(int columns, int rows) {
    forget_shown();
    out_.clear();
    // Kitty pictures lie apart from the text cells, so they are deleted by their own command
    // besides the clearing.
    if (graphics_ == TerminalGraphics::KITTY) out_ += KITTY_DELETE_ALL;
    out_ += CLEAR_SCREEN;
    out_ += SMALL_NOTICE;
    terminal_write_all(out_.data(), out_.size());
    picture_on_screen_ = false;
    small_notice_shown_ = true;
    // Remember the size, so the notice is written once per size.
    shown_.columns = columns;
    shown_.rows = rows;
    shown_.cells.clear();
  }

  bool done_ = false;
  bool input_closed_ = false;
  TerminalKeyDecoder decoder_;
  std::vector<TerminalKeyPress> keys_;
  BreakRun breaks_;
  int64_t last_input_ms_ = 0;
  // The size in shown_ is also the last terminal size seen, which show_screen compares to notice a
  // resize.
  TerminalGrid shown_, wanted_;
  uint64_t shown_generation_ = 0;
  std::string out_;
  TerminalGraphics graphics_;
  TerminalColours colours_;
  bool small_notice_shown_ = false;
  bool picture_on_screen_ = false;
  bool picture_pending_ = false;
  int64_t last_picture_ms_ = 0;
  int64_t late_answer_until_ms_ = 0;
};

}  // namespace

void terminal_set_keep_final_screen(bool keep) { g_terminal.keep_final_screen = keep; }

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

// A size that cannot be had does not rule the terminal out; show_screen then assumes the standard
// size. `reason` may be null and is set only on false.
bool terminal_usable(std::string* reason) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string(term) == "dumb") {
    if (reason) *reason = "this terminal (TERM=dumb) cannot show the screen";
    return false;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < TEXT_COLUMNS || size.ws_row < TEXT_ROWS)) {
    if (reason) {
      *reason = "the terminal is " + std::to_string(size.ws_col) + " \u00d7 " +
                std::to_string(size.ws_row) + ": " + SMALL_NOTICE;
    }
    return false;
  }
  return true;
}

std::unique_ptr<DisplayBackend> make_terminal_backend(TerminalGraphics graphics,
                                                      std::string* error) {
  if (!stdout_is_terminal()) {
    if (error) *error = "standard output is not a terminal";
    return nullptr;
  }
  // g_terminal is shared by the whole process, so a second backend would overwrite the saved modes
  // the first one needs for putting the terminal back.
  if (g_terminal.active) {
    if (error) *error = "the terminal is already in use";
    return nullptr;
  }
  // Stays false when standard input is redirected: the screen is then still drawn, but no keys are
  // read and no graphics question is asked.
  g_terminal.raw_input = false;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_terminal.saved) == 0) {
    g_terminal.raw = terminal_raw_modes(g_terminal.saved);
    g_terminal.raw_input = true;
  }
  return std::make_unique<TerminalBackend>(
      graphics, terminal_colours_from(std::getenv("TERM"), std::getenv("COLORTERM")));
}
