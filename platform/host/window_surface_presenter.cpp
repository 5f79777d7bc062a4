// Our scaler straight into the window's own surface: only the part of the
// 4:3 rectangle a change reaches is scaled and sent to the display.
#include <cstdint>
#include <vector>

#include "platform/host/picture_changes.h"
#include "platform/host/window_presenter.h"

namespace {
// Each show fetches the window's surface, finds which part of the 4:3 rectangle the picture's
// changes reach, scales that part into the surface and has SDL send it. A surface with another
// address or size first resets the layout and the remembered picture. The surface keeps its pixels
// between calls, so an exposed window is served by sending them again with no scaling.
constexpr uint32_t BLACK = 0;

bool is_native_format(Uint32 format) {
  // 0xRRGGBB in a 32-bit word, whatever the top byte means.
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

class SurfacePresenter final : public WindowPresenter {
 public:
  SurfacePresenter(SDL_Window* window, ScaleMethod method) : window_(window), method_(method) {}

  void show(const VgaFrame& picture, bool changed) override {
    // Fetched on every call, since SDL invalidates the old surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    bool new_layout = surface != surface_ || surface->w != width_ || surface->h != height_;
    if (new_layout) {
      surface_ = surface;
      width_ = surface->w;
      height_ = surface->h;
      rect_ = four_by_three_in(width_, height_);
      SDL_FillRect(surface, nullptr, BLACK);
      changes_.forget();
    }
    // Stays the whole rectangle when nothing changed, so an exposed window gets all of the picture
    // back.
    PixelRect area{0, 0, rect_.width, rect_.height};
    if (new_layout || changed) {
      area = scaler_.reached_by(changes_.take(picture.pixels, picture.width, picture.height),
                                picture.width, picture.height, rect_.width, rect_.height, method_);
      draw(surface, picture, area);
    }
    // The fill touched the bars too, so the whole window is sent, not just the scaled area.
    if (new_layout) {
      SDL_UpdateWindowSurface(window_);
    } else if (area.width > 0 && area.height > 0) {
      // From the rectangle's coordinates to the window's: with rect_ at x 240, an area at x 10 is
      // sent from x 250.
      SDL_Rect r{rect_.x + area.x, rect_.y + area.y, area.width, area.height};
      SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    }
  }

  const char* path() const override { return "surface"; }

 private:
  // `area` is a part of the 4:3 rectangle, in its own coordinates.
  void draw(SDL_Surface* surface, const VgaFrame& picture, PixelRect area) {
    if (area.width <= 0 || area.height <= 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const int bytes = surface->format->BytesPerPixel;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    // The scaler takes its pitch in pixels, so a row must be a whole number of them.
    if (is_native_format(surface->format->format) && surface->pitch % bytes == 0) {
      // Points at the rectangle's corner, not the area's: scale_area is given the area separately.
      auto* at = reinterpret_cast<uint32_t*>(pixels + rect_.y * surface->pitch) + rect_.x;
      scaler_.scale_area(picture.pixels, picture.width, picture.height, at, rect_.width,
                         rect_.height, surface->pitch / bytes, method_, area);
    } else {
      // A display of another depth: scale, then let SDL convert.
      scratch_.resize(static_cast<size_t>(rect_.width) * static_cast<size_t>(rect_.height));
      scaler_.scale_area(picture.pixels, picture.width, picture.height, scratch_.data(),
                         rect_.width, rect_.height, rect_.width, method_, area);
      // Only the area is converted, as the rest of scratch_ may be stale. In a rectangle 640 wide,
      // an area at (10, 2) starts at 2 * 640 + 10 = 1290.
      const size_t from = static_cast<size_t>(area.y) * static_cast<size_t>(rect_.width) +
                          static_cast<size_t>(area.x);
      SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_RGB888, scratch_.data() + from,
                        rect_.width * static_cast<int>(sizeof(uint32_t)), surface->format->format,
                        pixels + (rect_.y + area.y) * surface->pitch + (rect_.x + area.x) * bytes,
                        surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }

  SDL_Window* window_;
  ScaleMethod method_;
  PictureScaler scaler_;
  PictureChanges changes_;
  std::vector<uint32_t> scratch_;
  // Owned by the window; kept only to compare addresses, never read through.
  SDL_Surface* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  PixelRect rect_;
};
}  // namespace

std::unique_ptr<WindowPresenter> make_surface_presenter(SDL_Window* window, ScaleMethod method) {
  return std::make_unique<SurfacePresenter>(window, method);
}
