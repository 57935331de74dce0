#include "hosted/version.h"

// Written by the build (cmake/build_id.cmake); a build without it says so.
#if __has_include("veldranox_build.h")
#include "veldranox_build.h"
#else
#define VELDRANOX_RELEASE "unknown"
#define VELDRANOX_BUILD "unknown"
#endif

namespace hosted {

std::string version_line(const std::string& program) {
  return program + " (VELDRANOX " VELDRANOX_RELEASE ", build " VELDRANOX_BUILD ")";
}

}  // namespace hosted
