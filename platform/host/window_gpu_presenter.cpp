// The GPU does the scaling: the picture goes up as a texture once a change;
// for sharp scaling it is first enlarged by whole numbers into a texture of
// its own (nearest), which is then reduced into the window (linear).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host/window_presenter.h"

namespace {
constexpr Uint8 OPAQUE = 255;
constexpr int BYTES_PER_PIXEL = 4;

void destroy(SDL_Texture*& texture) {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  texture = nullptr;
}

class GpuPresenter final : public WindowPresenter {
 public:
  GpuPresenter(SDL_Renderer* renderer, ScaleMethod method) : renderer_(renderer), method_(method) {}
  ~GpuPresenter() override {
    destroy(enlarged_);
    destroy(picture_);
    SDL_DestroyRenderer(renderer_);
  }

  void show(const VgaFrame& picture, bool changed) override {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    PixelRect rect = four_by_three_in(width, height);
    bool new_layout =
        !(rect == rect_) || picture.width != picture_width_ || picture.height != picture_height_;
    if (new_layout && !make_textures(picture, rect)) return;
    if (changed || new_layout) {
      SDL_UpdateTexture(picture_, nullptr, picture.pixels, picture.width * BYTES_PER_PIXEL);
      if (enlarged_ != nullptr) {
        SDL_SetRenderTarget(renderer_, enlarged_);
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
      }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, OPAQUE);
    SDL_RenderClear(renderer_);
    SDL_Rect to{rect.x, rect.y, rect.width, rect.height};
    SDL_RenderCopy(renderer_, enlarged_ != nullptr ? enlarged_ : picture_, nullptr, &to);
    SDL_RenderPresent(renderer_);
  }

  const char* path() const override { return "gpu"; }

 private:
  bool make_textures(const VgaFrame& picture, const PixelRect& rect) {
    destroy(enlarged_);
    destroy(picture_);
    rect_ = rect;
    picture_width_ = picture.width;
    picture_height_ = picture.height;
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 picture.width, picture.height);
    if (picture_ == nullptr) return false;
    SDL_SetTextureScaleMode(
        picture_, method_ == ScaleMethod::SMOOTH ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (method_ != ScaleMethod::SHARP) return true;
    int across = std::max(1, (rect.width + picture.width - 1) / picture.width);
    int down = std::max(1, (rect.height + picture.height - 1) / picture.height);
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                  picture.width * across, picture.height * down);
    // Without render targets the picture is shown nearest, still sharp.
    if (enlarged_ != nullptr) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    return true;
  }

  SDL_Renderer* renderer_;
  ScaleMethod method_;
  SDL_Texture* picture_ = nullptr;
  SDL_Texture* enlarged_ = nullptr;
  int picture_width_ = 0, picture_height_ = 0;
  PixelRect rect_;
};

using GetString = const unsigned char* (*)(unsigned int);
constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
constexpr const char* DRI_FOLDER = "/dev/dri";
constexpr const char* RENDER_NODE_PREFIX = "renderD";

bool renderer_name_is_software(std::string_view name) {
  for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"}) {
    if (name.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

// A hidden window's OpenGL context says who would draw.
bool opengl_on_gpu() {
  // Titled, so a tool looking for the program's window never takes it.
  SDL_Window* probe =
      SDL_CreateWindow("OpenGL probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return false;
  bool gpu = false;
  if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string != nullptr ? get_string(GL_RENDERER_NAME) : nullptr;
    gpu = name != nullptr && !renderer_name_is_software(reinterpret_cast<const char*>(name));
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(probe);
  return gpu;
}
}  // namespace

std::unique_ptr<WindowPresenter> make_gpu_presenter(SDL_Window* window, ScaleMethod method,
                                                    std::string* error) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) {
    if (error) *error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  return std::make_unique<GpuPresenter>(renderer, method);
}

// A GPU shows up as a render node; without one, asking OpenGL (which
// starts a renderer in software, threads and all) is wasted time.
bool has_render_node() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(DRI_FOLDER, ec)) {
    if (entry.path().filename().string().starts_with(RENDER_NODE_PREFIX)) return true;
  }
  return false;
}

bool window_gpu_wanted() {
  const char* named = std::getenv("SDL_RENDER_DRIVER");
  if (named != nullptr && *named != '\0') return true;
  return has_render_node() && opengl_on_gpu();
}
