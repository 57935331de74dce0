#include "window/display.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/screen_image.h"
#include "window/app.h"
#include "window/presentation.h"

namespace window {
namespace {

SDL_Window* window = nullptr;
Aspect aspect = Aspect::monitor;
Scaling scaling = Scaling::sharp;
int face = 0;  // the monitor face's lines (presentation.h)
frontend::DisplayPicture last_picture;
std::vector<uint32_t> staging;  // for a window surface that is not 32 bits a pixel

// The scale asked for (by default 2), made smaller when the screen's usable area (the desktop
// less its panels) cannot hold the window; an asked-for scale made smaller is said on stderr.
int fitting_scale(const Options& options, const SDL_Rect* usable) {
  if (!usable) return options.scale;
  const Rect one = window_size(options.machine.display, options.aspect, 1);
  const int fits =
      std::max(1, whole_scale(usable->w, usable->h, one.width, one.height, Aspect::square));
  if (fits >= options.scale) return options.scale;
  if (options.scale_given) {
    const Rect asked = window_size(options.machine.display, options.aspect, options.scale);
    const Rect given = window_size(options.machine.display, options.aspect, fits);
    std::cerr << "veldranox-window: --scale " << options.scale << " (" << asked.width << "x"
              << asked.height << ") does not fit the screen's usable " << usable->w << "x"
              << usable->h << ": scale " << fits << " (" << given.width << "x" << given.height
              << ")\n";
  }
  return fits;
}

// Xlib ends the process itself when the connection to the X server is lost ("X connection to :0
// broken", exit code 1), also after the program's end. Its handler is replaced by one that says
// so in one line of the window's own and ends with the exit code the run has come to.
int exit_code_if_lost = closed_exit_code;

int display_lost(void*) {
  const char* name = std::getenv("DISPLAY");
  const std::string line = std::string("veldranox-window: the connection to the X display ") +
                           (name ? name : "") + " was lost\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nothing more can be said: the exit code still tells.
  }
  std::_Exit(exit_code_if_lost);
}

// SDL loads Xlib itself: its handler is set in the library SDL loaded, when it did.
void catch_display_loss() {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  if (const auto set = reinterpret_cast<SetIoErrorHandler>(::dlsym(x11, "XSetIOErrorHandler"))) {
    set(&display_lost);
  }
  ::dlclose(x11);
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
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (!named || !*named) {
    // Set but empty is no choice either; SDL would take the variable over a hint, so it goes.
    ::unsetenv("SDL_VIDEODRIVER");
    drivers = drivers_with_a_display();
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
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
    catch_display_loss();
  }
  aspect = options.aspect;
  scaling = options.scaling;
  face = face_lines(options.machine.display);
  SDL_Rect usable;
  const bool usable_known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  const Rect size = window_size(options.machine.display, aspect,
                                fitting_scale(options, usable_known ? &usable : nullptr));
  // Centred in the usable area, so that a panel at the top does not cover the window's.
  const int x =
      usable_known ? usable.x + std::max(0, (usable.w - size.width) / 2) : SDL_WINDOWPOS_CENTERED;
  const int y =
      usable_known ? usable.y + std::max(0, (usable.h - size.height) / 2) : SDL_WINDOWPOS_CENTERED;
  window = SDL_CreateWindow("VELDRANOX", x, y, size.width, size.height, SDL_WINDOW_RESIZABLE);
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

void set_exit_code_if_lost(int code) {
  exit_code_if_lost = code;
}

void close_display() {
  if (window) {
    // A wait of SDL's that runs out while it pumps the events can leave the window named as the
    // one to wake the next wait through; an event added after the window is gone (by its own
    // destruction or SDL_Quit) then sends that wake-up to a window X no longer has: BadWindow in
    // X_SendEvent, and Xlib ends the process with exit code 1. An event pushed now, while the
    // window is there, takes the wake-up.
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
    SDL_FlushEvent(SDL_USEREVENT);
    SDL_DestroyWindow(window);
  }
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
