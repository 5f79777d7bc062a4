// The screen in an SDL window: the display picture at 4:3 (sharp bilinear
// by default), letterboxed in a resizable window no smaller than 640 x 480;
// Alt+Enter for full screen; key presses as PC keystrokes; closing the
// window is the user's Esc until the program ends (see begin_closing).
#include "platform/host/window_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/devices/vga.h"
#include "platform/host/backend.h"
#include "platform/host/film_watch.h"
#include "platform/host/os/host_clock.h"
#include "platform/host/picture_watch.h"
#include "platform/host/png_encode.h"
#include "platform/host/power_keys.h"
#include "platform/host/screenshot_file.h"
#include "platform/host/user_folders.h"
#include "platform/host/window_icon.h"
#include "platform/host/window_input_wait.h"
#include "platform/host/window_keys.h"
#include "platform/host/window_memory.h"
#include "platform/host/window_presenter.h"
#include "platform/host/window_video_start.h"
#include "platform/machine/machine.h"

namespace {

constexpr int PERCENT = 100;
constexpr int64_t NS_PER_MILLISECOND = 1000 * 1000;
// How long the title says a screenshot was saved, and a fact of the start.
constexpr int64_t NOTICE_NS = 2000 * NS_PER_MILLISECOND;
constexpr int64_t START_NOTICE_NS = 5000 * NS_PER_MILLISECOND;
// How long a closed window's Esc keys may take to end the program before
// the machine is switched off instead (a film that turns the keys off).
constexpr int64_t CLOSE_GRACE_NS = 2000 * NS_PER_MILLISECOND;
constexpr char TITLE_SEPARATOR[] = " - ";

struct PresentWatch {
  WindowPresentObserver observer = nullptr;
  void* context = nullptr;
  const char* path = "";
};
PresentWatch g_present;

constexpr int ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;

// The remembered size where there is one (still on the desktop and no
// smaller than the minimum), else the first size for the desktop.
WindowSize initial_size(const std::optional<WindowPlacement>& remembered) {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return {WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT};
  if (!remembered) return window_first_size(desktop.w, desktop.h);
  SDL_Rect usable{0, 0, desktop.w, desktop.h};
  SDL_GetDisplayUsableBounds(0, &usable);
  return {std::max(std::min(remembered->width, usable.w), WINDOW_MIN_WIDTH),
          std::max(std::min(remembered->height, usable.h), WINDOW_MIN_HEIGHT)};
}

class WindowBackend final : public DisplayBackend {
 public:
  WindowBackend(ScaleMethod method, std::string title, std::string settings_folder)
      : method_(method), title_(std::move(title)), settings_folder_(std::move(settings_folder)) {}
  ~WindowBackend() override { shutdown(); }

  bool open(std::string* error) {
    // Closing the last window is ours to handle, not a request to quit: SDL
    // then sends a quit only for the signals it catches.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!window_video_start(error)) return false;
    video_started_ = true;
    bool gpu = window_gpu_wanted();
    std::optional<WindowPlacement> remembered = load_window_placement(settings_folder_);
    WindowSize size = initial_size(remembered);
    window_ =
        SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                         size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
      if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
      shutdown();
      return false;
    }
    SDL_SetWindowMinimumSize(window_, WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT);
    window_set_icon(window_);
    if (gpu) presenter_ = make_gpu_presenter(window_, method_, nullptr);
    if (presenter_ == nullptr) presenter_ = make_shared_image_presenter(window_, method_);
    if (presenter_ == nullptr) {
      // SDL would otherwise ask OpenGL once more whether to draw the
      // surface through it.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      presenter_ = make_surface_presenter(window_, method_);
    }
    g_present.path = presenter_->path();
    input_wait_.attach(window_);
    SDL_StopTextInput();
    frame_ = std::make_unique<VgaFrame>();
    shown_title_ = title_;
    if (remembered && remembered->full_screen) toggle_full_screen();
    return true;
  }

  void pump() override {
    if (window_ == nullptr) return;
    bool repaint = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          machine_power_off();
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) begin_closing();
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) keep_minimum_size();
          repaint = true;  // exposed, resized, shown: the picture must be redrawn
          break;
        case SDL_KEYDOWN:
          if (!closing_) key_down(event.key);
          break;
        default:
          break;
      }
    }
    if (closing_) press_esc_for_closing();
    bool changed = watch_.take_new_picture();
    if (changed) vga_render(*frame_);
    if (changed || repaint) {
      presenter_->show(*frame_, changed);
      if (g_present.observer != nullptr) g_present.observer(g_present.context);
    }
    // Of the picture just shown, so the raw one is the dump of this moment.
    if (screenshot_ != Screenshot::NONE) take_screenshot();
    update_title();
  }

  bool interactive() const override { return window_ != nullptr; }

  bool waits_for_input() const override { return window_ != nullptr; }
  bool nothing_to_show() override {
    return !closing_ && !watch_.has_new_picture() && wanted_title() == shown_title_;
  }

  bool wait_for_input(int64_t until_ns) override {
    if (closing_) return true;
    // The title's notice ends by itself: that is a wake-up of ours.
    if (notice_until_ != 0 && notice_until_ < until_ns) until_ns = notice_until_;
    return input_wait_.wait(until_ns);
  }

  void notice(const std::string& text) override {
    show_notice(title_ + ": " + text, START_NOTICE_NS);
  }

  void shutdown() override {
    if (window_ != nullptr) remember_placement();
    presenter_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    g_present.path = "";
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
  }

 private:
  void key_down(const SDL_KeyboardEvent& key) {
    unsigned modifiers = window_pc_modifiers(key.keysym.mod);
    PcKey pc = window_pc_key(key.keysym.sym, key.keysym.scancode);
    if (pc_power_off_key(pc, modifiers)) machine_power_off();
    if ((pc == PcKey::ENTER || pc == PcKey::KP_ENTER) && (modifiers & PC_ALT)) {
      if (key.repeat == 0) toggle_full_screen();
      return;
    }
    // Screenshots are the window's, not the program's.
    if (pc == PcKey::F5 && (modifiers & PC_CTRL) && !(modifiers & PC_ALT)) {
      if (key.repeat == 0)
        screenshot_ = (modifiers & PC_SHIFT) ? Screenshot::RAW : Screenshot::SHOWN;
      return;
    }
    pc_deliver(pc_keystroke(pc, modifiers));
  }

  // The window goes at once; the program is left as by the user's Esc: at
  // the browser Esc saves the settings and quits, in a film it ends the
  // film first. Each Esc is typed once the one before has been taken.
  void begin_closing() {
    if (closing_) return;
    closing_ = true;
    close_deadline_ = host_monotonic_ns() + CLOSE_GRACE_NS;
    SDL_HideWindow(window_);
  }

  void press_esc_for_closing() {
    if (host_monotonic_ns() >= close_deadline_) machine_power_off();
    if (keyboard_buffered() == 0) pc_deliver(pc_keystroke(PcKey::ESC, 0));
  }

  // Without a window manager nobody enforces the minimum but us.
  void keep_minimum_size() {
    if (full_screen_) return;
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    if (w < WINDOW_MIN_WIDTH || h < WINDOW_MIN_HEIGHT) {
      SDL_SetWindowSize(window_, std::max(w, WINDOW_MIN_WIDTH), std::max(h, WINDOW_MIN_HEIGHT));
    }
  }

  // Full screen is a borderless window over the whole display, made by us:
  // SDL's own asks a window manager, and without one nothing happens.
  void toggle_full_screen() {
    if (full_screen_) {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
      SDL_ShowCursor(SDL_ENABLE);
      full_screen_ = false;
      return;
    }
    SDL_Rect display;
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display) != 0)
      return;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    full_screen_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_RaiseWindow(window_);
    SDL_ShowCursor(SDL_DISABLE);
  }

  enum class Screenshot { NONE, SHOWN, RAW };

  // The picture as shown (the 4:3 rectangle at the window's size, scaled as
  // the window scales) or as the machine has it; saved as a new file.
  void take_screenshot() {
    Screenshot kind = screenshot_;
    screenshot_ = Screenshot::NONE;
    std::vector<uint8_t> png;
    bool encoded = false;
    if (kind == Screenshot::RAW) {
      encoded = encode_png(frame_->pixels, frame_->width, frame_->height, frame_->width, png);
    } else {
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(window_, &w, &h);
      PixelRect rect = four_by_three_in(w, h);
      std::vector<uint32_t> pixels(static_cast<size_t>(rect.width) *
                                   static_cast<size_t>(rect.height));
      PictureScaler scaler;
      scaler.scale(frame_->pixels, frame_->width, frame_->height, pixels.data(), rect.width,
                   rect.height, rect.width, method_);
      encoded = encode_png(pixels.data(), rect.width, rect.height, rect.width, png);
    }
    std::string saved;
    int error = encoded ? save_screenshot(user_screenshot_folder(), film_playing(),
                                          local_time_now(), png, saved)
                        : EIO;
    show_notice(error == 0 ? "Saved " + saved
                           : std::string("Screenshot not saved: ") + std::strerror(error),
                NOTICE_NS);
  }

  void show_notice(std::string text, int64_t for_ns) {
    notice_ = std::move(text);
    notice_until_ = host_monotonic_ns() + for_ns;
  }

  std::string wanted_title() {
    if (notice_until_ != 0 && host_monotonic_ns() >= notice_until_) {
      notice_until_ = 0;
      notice_.clear();
    }
    if (!notice_.empty()) return notice_;
    std::string film = film_playing();
    return film.empty() ? title_ : film + TITLE_SEPARATOR + title_;
  }

  void update_title() {
    std::string wanted = wanted_title();
    if (wanted == shown_title_) return;
    SDL_SetWindowTitle(window_, wanted.c_str());
    shown_title_ = wanted;
  }

  // The windowed size even in full screen, which the next start returns to.
  void remember_placement() {
    WindowPlacement placement;
    placement.full_screen = full_screen_;
    if (full_screen_) {
      placement.width = windowed_.w;
      placement.height = windowed_.h;
    } else {
      SDL_GetWindowSize(window_, &placement.width, &placement.height);
    }
    if (load_window_placement(settings_folder_) != placement)
      save_window_placement(settings_folder_, placement);
  }

  ScaleMethod method_;
  std::string title_, settings_folder_;
  std::string shown_title_, notice_;
  int64_t notice_until_ = 0;
  Screenshot screenshot_ = Screenshot::NONE;
  bool video_started_ = false;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPresenter> presenter_;
  std::unique_ptr<VgaFrame> frame_;
  PictureWatch watch_;
  WindowInputWait input_wait_;
  bool full_screen_ = false;
  bool closing_ = false;
  int64_t close_deadline_ = 0;
  SDL_Rect windowed_{};  // where the window was before full screen
};

}  // namespace

WindowSize window_first_size(int desktop_width, int desktop_height) {
  int steps = std::min(desktop_width * WINDOW_DESKTOP_PERCENT / PERCENT / ASPECT_WIDTH,
                       desktop_height * WINDOW_DESKTOP_PERCENT / PERCENT / ASPECT_HEIGHT);
  return {std::max(steps * ASPECT_WIDTH, WINDOW_MIN_WIDTH),
          std::max(steps * ASPECT_HEIGHT, WINDOW_MIN_HEIGHT)};
}

void window_observe_presents(WindowPresentObserver observer, void* context) {
  g_present.observer = observer;
  g_present.context = context;
}

const char* window_present_path() { return g_present.path; }

std::unique_ptr<DisplayBackend> make_window_backend(const char* title, ScaleMethod method,
                                                    std::string* error) {
  auto backend = std::make_unique<WindowBackend>(method, title, user_config_folder());
  if (!backend->open(error)) return nullptr;
  return backend;
}

bool window_display_available() {
  static int answer = -1;
  if (answer < 0) {
    answer = window_video_start(nullptr) ? 1 : 0;
    if (answer == 1) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return answer == 1;
}
