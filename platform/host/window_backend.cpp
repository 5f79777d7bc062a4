// The screen in an SDL window: the display picture at 4:3 with sharp
// nearest-neighbour scaling, letterboxed in a resizable window; Alt+Enter
// for full screen; key presses as PC keystrokes; closing the window
// switches the machine off.
#include "platform/host/window_backend.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/devices/vga.h"
#include "platform/host/backend.h"
#include "platform/host/power_keys.h"
#include "platform/host/window_keys.h"
#include "platform/machine/machine.h"

namespace {

bool has_display_variable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The first window size: the largest half-step multiple of 640 x 480, from
// three times down to one and a half, that takes at most 85% of the desktop.
constexpr int LARGEST_HALF_STEPS = 6;
constexpr int SMALLEST_HALF_STEPS = 3;
constexpr int HALF_STEPS_PER_SIZE = 2;
constexpr int DESKTOP_SHARE_PERCENT = 85;
constexpr int PERCENT = 100;
constexpr Uint8 OPAQUE = 255;

void initial_size(int* width, int* height) {
  *width = WINDOW_LOGICAL_WIDTH;
  *height = WINDOW_LOGICAL_HEIGHT;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return;
  for (int half_steps = LARGEST_HALF_STEPS; half_steps >= SMALLEST_HALF_STEPS; --half_steps) {
    int w = WINDOW_LOGICAL_WIDTH * half_steps / HALF_STEPS_PER_SIZE;
    int h = WINDOW_LOGICAL_HEIGHT * half_steps / HALF_STEPS_PER_SIZE;
    if (w * PERCENT <= desktop.w * DESKTOP_SHARE_PERCENT &&
        h * PERCENT <= desktop.h * DESKTOP_SHARE_PERCENT) {
      *width = w;
      *height = h;
      return;
    }
  }
}

class WindowBackend final : public DisplayBackend {
 public:
  ~WindowBackend() override { shutdown(); }

  bool open(const char* title, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (error) *error = std::string("cannot start the window display: ") + SDL_GetError();
      return false;
    }
    video_started_ = true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    int w, h;
    initial_size(&w, &h);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
      if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
      shutdown();
      return false;
    }
    // A 4:3 logical screen: SDL letterboxes it in whatever the window is.
    SDL_RenderSetLogicalSize(renderer_, WINDOW_LOGICAL_WIDTH, WINDOW_LOGICAL_HEIGHT);
    SDL_StopTextInput();
    frame_ = std::make_unique<VgaFrame>();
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
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) machine_power_off();
          repaint = true;  // exposed, resized, shown: the picture must be redrawn
          break;
        case SDL_KEYDOWN:
          key_down(event.key);
          break;
        default:
          break;
      }
    }
    const VgaState& vga = vga_state();
    if (!presented_ || vga.generation != shown_generation_) {
      shown_generation_ = vga.generation;
      upload_frame();
      repaint = true;
    }
    if (repaint) present();
  }

  bool interactive() const override { return window_ != nullptr; }

  void shutdown() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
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
    pc_deliver(pc_keystroke(pc, modifiers));
  }

  void toggle_full_screen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  }

  void upload_frame() {
    vga_render(*frame_);
    if (texture_ == nullptr || texture_width_ != frame_->width ||
        texture_height_ != frame_->height) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   frame_->width, frame_->height);
      texture_width_ = frame_->width;
      texture_height_ = frame_->height;
    }
    if (texture_ == nullptr) return;
    SDL_UpdateTexture(texture_, nullptr, frame_->pixels,
                      frame_->width * static_cast<int>(sizeof frame_->pixels[0]));
  }

  void present() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, OPAQUE);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    presented_ = true;
  }

  bool video_started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0, texture_height_ = 0;
  std::unique_ptr<VgaFrame> frame_;
  uint64_t shown_generation_ = 0;
  bool presented_ = false;
};

}  // namespace

std::unique_ptr<DisplayBackend> make_window_backend(const char* title, std::string* error) {
  if (!has_display_variable()) {
    if (error) *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  auto backend = std::make_unique<WindowBackend>();
  if (!backend->open(title, error)) return nullptr;
  return backend;
}

bool window_display_available() {
  static int answer = -1;
  if (answer < 0) {
    answer = 0;
    if (has_display_variable() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      // SDL's stand-ins for a display show nobody anything.
      const char* driver = SDL_GetCurrentVideoDriver();
      std::string name = driver != nullptr ? driver : "";
      answer = name != "dummy" && name != "offscreen";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  return answer == 1;
}
