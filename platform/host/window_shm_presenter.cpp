// Our scaler into an image the X server shares with us (MIT-SHM), sent in
// bands as they are scaled: the server copies one band while the next is
// scaled, so a picture is on the screen little after its last row is
// made. Where the display is not X11, not on this machine, or
// not 32-bit 0xRRGGBB, the window's own surface serves instead.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/host/picture_changes.h"
#include "platform/host/window_presenter.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Rows per band: enough that a request's cost is nothing beside its copy,
// few enough that the last band's copy is short.
constexpr int BAND_ROWS = 128;
constexpr unsigned long RED_MASK = 0xFF0000, GREEN_MASK = 0x00FF00, BLUE_MASK = 0x0000FF;
constexpr int BITS_PER_PIXEL = 32;

bool g_attach_failed = false;
int note_attach_error(Display*, XErrorEvent*) {
  g_attach_failed = true;
  return 0;
}

class ShmPresenter final : public WindowPresenter {
 public:
  ShmPresenter(SDL_Window* window, Display* display, ::Window xwindow, Visual* visual, int depth,
               ScaleMethod method)
      : window_(window),
        display_(display),
        xwindow_(xwindow),
        visual_(visual),
        depth_(depth),
        method_(method) {
    gc_ = XCreateGC(display_, xwindow_, 0, nullptr);
  }
  ~ShmPresenter() override {
    release();
    XFreeGC(display_, gc_);
  }

  // Makes the first image, so a display that refuses sharing is known now.
  bool ready() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return make_image(w, h);
  }

  void show(const VgaFrame& picture, bool changed) override {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    bool new_layout = image_ == nullptr || w != width_ || h != height_;
    if (new_layout && !make_image(w, h)) return;
    if (new_layout) {
      changes_.forget();
      changes_.take(picture.pixels, picture.width, picture.height);
      scale(picture, PixelRect{0, 0, rect_.width, rect_.height});
      // Black bars and all, in one.
      put(0, 0, width_, height_);
    } else if (changed) {
      PixelRect area =
          scaler_.reached_by(changes_.take(picture.pixels, picture.width, picture.height),
                             picture.width, picture.height, rect_.width, rect_.height, method_);
      if (area.width > 0 && area.height > 0) send_in_bands(picture, area);
    } else {
      // Exposed: what the server lost is all sent again.
      put(0, 0, width_, height_);
    }
    XSync(display_, False);
  }

  const char* path() const override { return "shared image"; }

 private:
  // `area` is in the 4:3 rectangle's own coordinates.
  void send_in_bands(const VgaFrame& picture, PixelRect area) {
    const int end = area.y + area.height;
    for (int top = area.y; top < end; top += BAND_ROWS) {
      PixelRect band{area.x, top, area.width, std::min(BAND_ROWS, end - top)};
      scale(picture, band);
      put(band);
    }
  }

  void scale(const VgaFrame& picture, PixelRect area) {
    auto* pixels = reinterpret_cast<uint32_t*>(image_->data);
    const int pitch = image_->bytes_per_line / static_cast<int>(sizeof(uint32_t));
    uint32_t* at = pixels + static_cast<ptrdiff_t>(rect_.y) * pitch + rect_.x;
    scaler_.scale_area(picture.pixels, picture.width, picture.height, at, rect_.width, rect_.height,
                       pitch, method_, area);
  }

  // A part of the 4:3 rectangle, on its way to the server.
  void put(PixelRect part) {
    put(rect_.x + part.x, rect_.y + part.y, part.width, part.height);
    XFlush(display_);
  }

  void put(int x, int y, int w, int h) {
    XShmPutImage(display_, xwindow_, gc_, image_, x, y, x, y, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), False);
  }

  bool make_image(int w, int h) {
    release();
    if (w <= 0 || h <= 0) return false;
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                             &segment_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (image_ == nullptr) return false;
    if (image_->bits_per_pixel != BITS_PER_PIXEL || image_->byte_order != LSBFirst ||
        image_->bytes_per_line % static_cast<int>(sizeof(uint32_t)) != 0) {
      release();
      return false;
    }
    const auto bytes = static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(h);
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
      release();
      return false;
    }
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    // Gone with the last user, however this process ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
      segment_.shmaddr = nullptr;
      release();
      return false;
    }
    image_->data = segment_.shmaddr;
    segment_.readOnly = False;
    // A server elsewhere (over a network) cannot attach: it says so in an
    // error, caught here rather than by the library's handler.
    XSync(display_, False);
    g_attach_failed = false;
    auto* previous = XSetErrorHandler(note_attach_error);
    Status attached = XShmAttach(display_, &segment_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (attached == 0 || g_attach_failed) {
      release();
      return false;
    }
    attached_ = true;
    width_ = w;
    height_ = h;
    rect_ = four_by_three_in(w, h);
    std::memset(image_->data, 0, bytes);
    return true;
  }

  void release() {
    if (attached_) {
      XShmDetach(display_, &segment_);
      XSync(display_, False);
      attached_ = false;
    }
    if (image_ != nullptr) {
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
    segment_ = XShmSegmentInfo{};
    width_ = height_ = 0;
  }

  SDL_Window* window_;
  Display* display_;
  ::Window xwindow_;
  Visual* visual_;
  int depth_;
  ScaleMethod method_;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  int width_ = 0, height_ = 0;
  PixelRect rect_;
  PictureScaler scaler_;
  PictureChanges changes_;
};

}  // namespace

std::unique_ptr<WindowPresenter> make_shared_image_presenter(SDL_Window* window,
                                                             ScaleMethod method) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  Display* display = info.info.x11.display;
  ::Window xwindow = info.info.x11.window;
  if (XShmQueryExtension(display) == False) return nullptr;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, xwindow, &attributes) == 0) return nullptr;
  Visual* visual = attributes.visual;
  // A direct-colour visual (Xvfb's at depth 24) takes the same pixels, as
  // SDL's own surface assumes.
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
      visual->red_mask != RED_MASK || visual->green_mask != GREEN_MASK ||
      visual->blue_mask != BLUE_MASK)
    return nullptr;
  auto presenter =
      std::make_unique<ShmPresenter>(window, display, xwindow, visual, attributes.depth, method);
  if (!presenter->ready()) return nullptr;
  return presenter;
}

#else

std::unique_ptr<WindowPresenter> make_shared_image_presenter(SDL_Window*, ScaleMethod) {
  return nullptr;
}

#endif
