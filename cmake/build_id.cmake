# Script mode, at every build: writes OUT, a header naming the release and the build (the
# commit the sources are at, "-dirty" with uncommitted changes; outside a git checkout that of the
# source tarball), rewriting it only when that changed so an unchanged tree rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DRELEASE=... -DOUT=... -P build_id.cmake
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=10
                OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE git_result ERROR_QUIET)
if(NOT git_result EQUAL 0 OR build STREQUAL "")
  # A tree without git history: the source tarball's commit (git archive fills commit.txt in).
  file(STRINGS "${SOURCE_DIR}/cmake/commit.txt" commit LIMIT_COUNT 1)
  if(commit MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${commit}" 0 10 build)
  else()
    set(build "unknown")
  endif()
endif()
set(text "#define VELDRANOX_RELEASE \"${RELEASE}\"\n#define VELDRANOX_BUILD \"${build}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
