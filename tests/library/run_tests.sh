#!/usr/bin/env bash
# The C library as another program gets it: installed from the build to a fresh prefix, a C
# program compiled against it by pkg-config, shared and static, run; and the libraries checked
# for what they export and what they need.
set -u
build=$(realpath "${1:?usage: run_tests.sh BUILD_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/checks.sh"
make_work_folder
cd "$work" || exit 1

# Both of its components: the shared library, and what a program is built with.
for component in veldranox_fdiv veldranox_fdiv_dev; do
  if ! cmake --install "$build" --prefix "$work/prefix" --component $component >>install.log 2>&1; then
    fail "installed" "$(cat install.log)"
    finish
    exit 1
  fi
done
pc_file=$(find "$work/prefix" -name veldranox-fdiv.pc)
export PKG_CONFIG_PATH=$(dirname "$pc_file")
libdir=$(pkg-config --variable=libdir veldranox-fdiv)
check "pkg-config finds the installed copy" test -f "$libdir/libveldranox_fdiv.so" \
  -a -f "$libdir/libveldranox_fdiv.a" -a -f "$(pkg-config --variable=includedir veldranox-fdiv)/veldranox_fdiv.h"

# shellcheck disable=SC2046 # pkg-config's words are the compiler's words
if cc -std=c99 -Wall -Wextra -Werror -pedantic -o shared "$here/published_pairs.c" \
  $(pkg-config --cflags --libs veldranox-fdiv) 2>cc.log; then
  LD_LIBRARY_PATH=$libdir ./shared >shared.out 2>&1
  check "shared: the published pairs" grep -qx 'all passed' shared.out || cat shared.out
  check "shared: the installed library is the one loaded" \
    bash -c "LD_LIBRARY_PATH='$libdir' ldd ./shared | grep -q '$libdir/libveldranox_fdiv.so.1'"
else
  fail "shared: compiled and linked" "$(cat cc.log)"
fi
if cc -std=c99 -Wall -Wextra -Werror -pedantic -o static "$here/published_pairs.c" \
  $(pkg-config --cflags veldranox-fdiv) -L"$libdir" -Wl,-Bstatic -lveldranox_fdiv -Wl,-Bdynamic \
  2>cc.log; then
  ./static >static.out 2>&1
  check "static: the published pairs" grep -qx 'all passed' static.out || cat static.out
  check "static: no shared copy needed" bash -c "! ldd ./static | grep -q veldranox"
else
  fail "static: compiled and linked" "$(cat cc.log)"
fi

# The code in docs/library.md, as it stands there: its adapter (the first C block, fpu_divide.h)
# against this machine's x87 in every divide form, and the program after it, with the flaw and
# without.
c_block() {  # the Nth ```c block of the page
  awk -v want="$1" '/^```c$/ {n++; inside = n == want; next} /^```$/ {inside = 0} inside' \
    "$here/../../docs/library.md"
}
c_block 1 >fpu_divide.h
c_block 2 >example.c
check "the docs' adapter and example are there" grep -q veldranox_fdiv_divide_widened fpu_divide.h
# shellcheck disable=SC2046
if cc -std=c99 -O1 -Wall -Wextra -Werror -pedantic -I. -o adapter_check "$here/adapter_check.c" \
  $(pkg-config --cflags --libs veldranox-fdiv) 2>cc.log; then
  LD_LIBRARY_PATH=$libdir ./adapter_check >adapter.out 2>&1
  check "the docs' adapter: every divide form as the host's x87" grep -q '^all [0-9]* divisions as the host' adapter.out ||
    head -30 adapter.out
else
  fail "the docs' adapter: compiled with the host check" "$(cat cc.log)"
fi
for table in FLAWED CORRECT; do
  sed "s/VELDRANOX_FDIV_FLAWED}/VELDRANOX_FDIV_$table}/" example.c >example_$table.c
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror -pedantic -I. -o example_$table example_$table.c \
    $(pkg-config --cflags --libs veldranox-fdiv) 2>cc.log || cat cc.log
done
expect "the docs' example: flawed" "$(LD_LIBRARY_PATH=$libdir ./example_FLAWED 2>&1)" "3FFFAAB7F6392A768638"
expect "the docs' example: correct" "$(LD_LIBRARY_PATH=$libdir ./example_CORRECT 2>&1)" "3FFFAABAA0E3E35A14BD"

# No writable state of the library's own: its object has no .data or .bss, and the shared object
# holds no more of them than an empty shared object built by the same compiler (the C run-time's
# few bytes).
writable_bytes() {  # the sizes of the file's .data and .bss sections, added up
  size -A "$1" | awk '$1 ~ /^\.(data|bss)$/ {total += $2} END {print total + 0}'
}
: >empty.c
cc -shared -fPIC -o empty.so empty.c 2>cc.log || cat cc.log
expect "static: no writable data of its own" "$(writable_bytes "$libdir/libveldranox_fdiv.a")" 0
expect "shared: no writable data beyond the C run-time's" \
  "$(writable_bytes "$libdir/libveldranox_fdiv.so")" "$(writable_bytes empty.so)"
# Nor any call into the C library: nothing undefined but the C run-time's own weak references.
needs_nothing() {
  ! nm -D --undefined-only "$libdir/libveldranox_fdiv.so" | awk '$1 != "w" {print}' | grep -q . &&
    ! nm -u "$libdir/libveldranox_fdiv.a" | awk 'NF == 2 {print $2}' | grep -v '^_GLOBAL_OFFSET_TABLE_$' | grep -q .
}
check "calls no function of the C library" needs_nothing

# Only the API is visible; nothing of the C++ run-time is needed.
shared_exports() { nm -D --defined-only "$libdir/libveldranox_fdiv.so" | awk '{print $3}'; }
static_exports() { nm -g --defined-only "$libdir/libveldranox_fdiv.a" | awk 'NF == 3 {print $3}'; }
api_alone() {  # the command's symbols, one a line, are the API's and there are some
  local symbols
  symbols=$("$@")
  [ -n "$symbols" ] && ! grep -qv '^veldranox_fdiv_' <<<"$symbols"
}
check "shared: exports the API alone" api_alone shared_exports
check "static: exports the API alone" api_alone static_exports
cxx_runtime='GLIBCXX|CXXABI|__cxa_(allocate|throw|begin_catch|guard|pure_virtual|atexit)|__gxx_personality|_Unwind|^_Z'
no_cxx_runtime() {  # the command's undefined symbols: none of the C++ run-time's
  ! "$@" | grep -Eq "$cxx_runtime"
}
shared_needs() {
  nm -D --undefined-only "$libdir/libveldranox_fdiv.so" | awk '{print $2}'
  readelf -d "$libdir/libveldranox_fdiv.so" | grep NEEDED | grep -o 'libstdc++'
}
static_needs() { nm -u "$libdir/libveldranox_fdiv.a" | awk 'NF == 2 {print $2}'; }
check "shared: needs no C++ run-time" no_cxx_runtime shared_needs
check "static: needs no C++ run-time" no_cxx_runtime static_needs
finish
