# What every build of the program shares: the core's sources and the warnings. Included by the
# top level (hosted builds, cmake/dos.cmake) and by the fuzz project.

# Warnings are errors only where we choose it (the presets, and so CI): a user's or a packager's
# build never fails on a new compiler's new warning.
option(VELDRANOX_WERROR "Treat compiler warnings as errors" OFF)
set(veldranox_warning_flags -Wall -Wextra)
if(VELDRANOX_WERROR)
  list(APPEND veldranox_warning_flags -Werror)
endif()

# Every hosted target links this for its warnings.
if(NOT TARGET veldranox_warnings)
  add_library(veldranox_warnings INTERFACE)
  target_compile_options(veldranox_warnings INTERFACE ${veldranox_warning_flags})
endif()

# The floating-point layer under root (src/fpu), beneath the program, the divider models and the
# census.
function(veldranox_float_sources out_var root)
  file(GLOB sources CONFIGURE_DEPENDS ${root}/src/fpu/*.cpp)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# The program under root: the driver, the screens and the console.
function(veldranox_program_sources out_var root)
  file(GLOB sources CONFIGURE_DEPENDS
    ${root}/src/driver/*.cpp ${root}/src/screens/*.cpp ${root}/src/console/*.cpp)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# The program's portable core under root: the floating-point layer and the program. The same
# files build for the host, for DOS and for the fuzzers.
function(veldranox_core_sources out_var root)
  veldranox_float_sources(float_sources ${root})
  veldranox_program_sources(program_sources ${root})
  # In one sorted list, as the DOS program has always been linked.
  set(sources ${float_sources} ${program_sources})
  list(SORT sources)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# The emulated PC under root, beneath every hosted build (the host's, the page's, the fuzzers'),
# with its fonts: the pictures in src/platform/pc/fonts turned into arrays by cmake/font_data.cmake
# in the calling directory's build folder.
function(veldranox_pc_sources out_var root)
  file(GLOB sources CONFIGURE_DEPENDS ${root}/src/platform/pc/*.cpp)
  set(fonts "8x8|font_glyph|font8x8.h" "8x14|font8x14_glyph|text_fonts.h"
            "8x16|font8x16_glyph|text_fonts.h")
  foreach(font IN LISTS fonts)
    string(REPLACE "|" ";" font "${font}")
    list(GET font 0 size)
    list(GET font 1 function)
    list(GET font 2 header)
    string(REGEX REPLACE "^8x" "" height ${size})
    set(pictures ${root}/src/platform/pc/fonts/${size}.txt)
    set(array ${CMAKE_CURRENT_BINARY_DIR}/fonts/font${size}.cpp)
    add_custom_command(OUTPUT ${array}
      COMMAND ${CMAKE_COMMAND} -DFONT=${pictures} -DHEIGHT=${height} -DFUNCTION=${function}
              -DHEADER=platform/pc/${header} -DOUT=${array} -P ${root}/cmake/font_data.cmake
      DEPENDS ${pictures} ${root}/cmake/font_data.cmake
      COMMENT "Font ${size} from its pictures")
    list(APPEND sources ${array})
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# The divider models under root (src/srt) that the emulated PC, the census and the page use, with
# the C library's interface (the emulated PC's flawed unit divides through it); the C library
# builds its own copy of the model (src/srt/CMakeLists.txt).
function(veldranox_srt_sources out_var root)
  set(${out_var} ${root}/src/srt/model.cpp ${root}/src/srt/pair.cpp ${root}/src/srt/c_library.cpp
      PARENT_SCOPE)
endfunction()

# What every hosted program shares under root (src/hosted): the command line, checked writes,
# the release, PNG files.
function(veldranox_hosted_sources out_var root)
  file(GLOB sources CONFIGURE_DEPENDS ${root}/src/hosted/*.cpp)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# What the PC's front ends share under root (src/frontend).
function(veldranox_frontend_sources out_var root)
  file(GLOB sources CONFIGURE_DEPENDS ${root}/src/frontend/*.cpp)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
