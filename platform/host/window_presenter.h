#pragma once
#include "platform/host_only.h"
// How a window puts the display picture on the screen: through the GPU with
// SDL's renderer, or with our own scaler into the window's surface where
// OpenGL would only be a renderer in software.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/devices/vga.h"
#include "platform/host/picture_scaler.h"

class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  // Shows `picture` letterboxed at 4:3; `changed` says it differs from the
  // last one (else only the window itself changed: exposed or resized).
  virtual void show(const VgaFrame& picture, bool changed) = 0;
  // "gpu", "shared image" or "surface", for the benchmarks' and tests' notes.
  virtual const char* path() const = 0;
};

std::unique_ptr<WindowPresenter> make_surface_presenter(SDL_Window* window, ScaleMethod method);
// Our scaler into an image shared with a local X server, sent in bands;
// nullptr where there is no such server or it will not share.
std::unique_ptr<WindowPresenter> make_shared_image_presenter(SDL_Window* window,
                                                             ScaleMethod method);
// nullptr with the reason in `error` when SDL has no renderer for it.
std::unique_ptr<WindowPresenter> make_gpu_presenter(SDL_Window* window, ScaleMethod method,
                                                    std::string* error);
// True when this machine's OpenGL runs on a GPU (not llvmpipe, softpipe or
// another renderer in software), or when the user named SDL's renderer.
bool window_gpu_wanted();
