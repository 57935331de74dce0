#include "window/display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/screen_image.h"
#include "window/presentation.h"

namespace window {
namespace {

SDL_Window* window = nullptr;
Aspect aspect = Aspect::monitor;
Scaling scaling = Scaling::sharp;
int face = 0;  // the monitor face's lines (presentation.h)
frontend::DisplayPicture last_picture;
std::vector<uint32_t> staging;  // for a window surface that is not 32 bits a pixel

// Whole factors no larger than the desktop holds, when the user left the size to us.
int fitting_scale(const Options& options) {
  if (options.scale_given) return options.scale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return options.scale;
  const Rect one = window_size(options.machine.display, options.aspect, 1);
  return std::max(1, std::min(options.scale, whole_scale(usable.w, usable.h, one.width, one.height,
                                                         Aspect::square)));
}

// The video drivers to try when the user names none: those with a display to show on. Left to
// itself SDL would fall back on its offscreen driver and run the program where nobody sees it.
std::string drivers_with_a_display() {
  std::string drivers;
  if (const char* x = std::getenv("DISPLAY"); x && *x) drivers += "x11,";
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    drivers += "wayland,";
  }
  return drivers + "KMSDRM";  // the Linux console's own screen
}

}  // namespace

bool open_display(const Options& options, std::string& error) {
  std::string drivers;
  if (const char* named = std::getenv("SDL_VIDEODRIVER"); !named || !*named) {
    drivers = drivers_with_a_display();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    if (drivers == "KMSDRM") error = "DISPLAY and WAYLAND_DISPLAY are not set; " + error;
    return false;
  }
  // The picture is drawn on the CPU and only copied to the screen, which the window system's
  // own shared-memory image does as well as a GPU texture would. SDL's accelerated framebuffer
  // would set up an OpenGL renderer for that copy: on a machine without a GPU (a virtual machine,
  // Xvfb, a remote X display) Mesa's software GL, with a pool of threads, a hundred megabytes and
  // hundreds of wake-ups a second while the program waits. So on X11 the window keeps to X's own
  // framebuffer; SDL_FRAMEBUFFER_ACCELERATION=1 in the environment (SDL's own switch) overrides
  // it. Wayland and the console have no framebuffer of their own: SDL's renderer it is there.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  aspect = options.aspect;
  scaling = options.scaling;
  face = face_lines(options.machine.display);
  const Rect size = window_size(options.machine.display, aspect, fitting_scale(options));
  window = SDL_CreateWindow("VELDRANOX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                            size.height, SDL_WINDOW_RESIZABLE);
  if (!window) {
    error = SDL_GetError();
    SDL_Quit();
    return false;
  }
  const Rect smallest = window_size(options.machine.display, aspect, 1);
  SDL_SetWindowMinimumSize(window, smallest.width, smallest.height);
  // The PC's keys come from the places of the keys, not from the host's text input.
  SDL_StopTextInput();
  return true;
}

void close_display() {
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  staging.clear();
  SDL_Quit();
}

void show(const frontend::DisplayPicture& picture) {
  if (&picture != &last_picture) last_picture = picture;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  uint32_t colours[16];
  for (size_t i = 0; i < 16; ++i) {
    const hosted::Rgb& c = frontend::palette[i];
    colours[i] = SDL_MapRGB(surface->format, c.red, c.green, c.blue);
  }
  const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // Sharp scaling mixes pixels channel by channel: straight into a surface of four 8-bit
  // channels, through the staging buffer otherwise.
  const SDL_PixelFormat* format = surface->format;
  const bool four_bytes = format->BytesPerPixel == 4 && surface->pitch % 4 == 0 &&
                          format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0 &&
                          (format->Amask == 0 || format->Aloss == 0);
  if (four_bytes) {
    present(last_picture, aspect, scaling, colours, black, static_cast<uint32_t*>(surface->pixels),
            surface->w, surface->h, surface->pitch / 4, face);
  } else {
    // Draw in 32 bits, then let SDL convert to the surface's format.
    for (size_t i = 0; i < 16; ++i) {
      const hosted::Rgb& c = frontend::palette[i];
      colours[i] = 0xFF000000u | c.red << 16 | c.green << 8 | c.blue;
    }
    staging.resize(static_cast<size_t>(surface->w) * surface->h);
    present(last_picture, aspect, scaling, colours, 0xFF000000u, staging.data(), surface->w,
            surface->h, surface->w, face);
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, staging.data(),
                      surface->w * 4, surface->format->format, surface->pixels, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window);
}

void show_again() {
  show(last_picture);
}

void set_title(const char* title) {
  SDL_SetWindowTitle(window, title);
}

}  // namespace window
