#!/usr/bin/env bash
# VELDRANOX as a packager and a user get it: the builds a packager makes (GCC Release, clang,
# the programs alone without the tests), the release files twice from one commit (byte for
# byte the same), the source package built by dpkg-buildpackage with its unit tests, the .debs
# and the source under lintian, the programs' manual pages, desktop entry, metainfo and icon,
# then the packages installed with apt-get, the programs run from PATH, a C program built on the
# installed library through pkg-config and run, and all purged again; last the release onto a
# full disk.
# Installing needs root (CI is root); run from scripts/test, not from ctest: it builds the tree
# several times over.
#   tests/install/run_tests.sh            JOBS: compiles at once (default: every core)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/lib/checks.sh"
make_work_folder
jobs=${JOBS:-$(nproc)}
programs=(veldranox veldranox-window veldranox-sim veldranox-census)

# build NAME CMAKE-ARGS...: configures and builds $work/NAME, the log kept beside it.
build() {
  local dir=$work/$1
  shift
  if cmake -S "$root" -B "$dir" -DVELDRANOX_WERROR=ON "$@" >"$dir.log" 2>&1 &&
     cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1; then
    return 0
  fi
  tail -n 30 "$dir.log"
  return 1
}

# --- The builds ------------------------------------------------------------------------------
# A packager's plain Release build (with every test target), warnings made errors here so that a
# new one is seen.
check "GCC Release builds, tests included" build gcc-release -DCMAKE_BUILD_TYPE=Release

clang_unit_tests() {
  (cd "$work/clang" && ctest -L unit -j "$jobs" >"$work/clang-unit.log" 2>&1) ||
    { grep -E 'tests passed|\(Failed\)' "$work/clang-unit.log"; return 1; }
}
if command -v clang++ >/dev/null; then
  check "clang MinSizeRel builds, tests included" build clang -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  if [ -x "$work/clang/tests/veldranox_tests" ]; then
    check "clang build: the unit tests pass" clang_unit_tests
  else
    fail "clang build: no unit tests (GoogleTest missing?)"
  fi
else
  fail "no clang++ (Debian package clang)"
fi

# The programs alone: no GoogleTest, no Google Benchmark, no test or helper targets.
programs_alone() {
  build alone -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON || return 1
  local p
  for p in veldranox veldranox-sim veldranox-window tools/census/veldranox-census; do
    [ -x "$work/alone/$p" ] || { echo "  $p not built"; return 1; }
  done
  [ ! -e "$work/alone/tests" ] && [ ! -e "$work/alone/bench" ] && [ ! -e "$work/alone/dos/LAUNCH.COM" ] ||
    { echo "  test targets built: $(ls "$work/alone" | tr '\n' ' ')"; return 1; }
  (cd "$work/alone" && ctest -N) | grep -q '^Total Tests: 0$' || { echo "  tests registered"; return 1; }
}
check "BUILD_TESTING=OFF builds the programs alone" programs_alone

# --- The release files, twice ----------------------------------------------------------------
release() {
  JOBS=$jobs "$root/scripts/release" --out "$work/$1" >"$work/$1.out" 2>"$work/$1.log" ||
    { tail -n 30 "$work/$1.log"; return 1; }
  [ "$(tail -n 1 "$work/$1.log")" = "release: done: $work/$1" ] ||
    { echo "  last line: $(tail -n 1 "$work/$1.log")"; return 1; }
}
check "scripts/release makes the release files" release dist1
check "scripts/release again" release dist2
dist=$work/dist1
# The programs' package, the C library's (named after its SONAME's number) and its -dev package.
deb=$(ls "$dist"/veldranox_*.deb 2>/dev/null | head -n 1)
lib_deb=$(ls "$dist"/libveldranox-fdiv[0-9]*_*.deb 2>/dev/null | head -n 1)
dev_deb=$(ls "$dist"/libveldranox-fdiv-dev_*.deb 2>/dev/null | head -n 1)

release_files_listed() {
  local f
  for f in SHA256SUMS VELDRNX.COM VELDRNX.IMG VELDRNX-720K.IMG VELDRNX-1200K.IMG VELDRNX.ISO; do
    [ -s "$dist/$f" ] || { echo "  no $f"; return 1; }
  done
  # The DOS users' archive: the program as built and the README with DOS line ends.
  ls "$dist" | grep -q '^veldranox-[0-9.]*-dos\.zip$' || { echo "  no DOS archive"; return 1; }
  unzip -p "$dist"/veldranox-*-dos.zip VELDRNX.COM | cmp -s - "$dist/VELDRNX.COM" || { echo "  the DOS archive's VELDRNX.COM"; return 1; }
  unzip -p "$dist"/veldranox-*-dos.zip README.TXT | head -1 | grep -q $'\r$' || { echo "  the DOS archive's README.TXT"; return 1; }
  ls "$dist" | grep -q '^veldranox-[0-9.]*\.tar\.gz$' || { echo "  no source tarball"; return 1; }
  ls "$dist" | grep -q '^veldranox-web-[0-9.]*\.tar\.gz$' || { echo "  no web page archive"; return 1; }
  [ -n "$deb" ] || { echo "  no veldranox_*.deb"; return 1; }
  [ -n "$lib_deb" ] || { echo "  no libveldranox-fdiv<N>_*.deb"; return 1; }
  [ -n "$dev_deb" ] || { echo "  no libveldranox-fdiv-dev_*.deb"; return 1; }
  local debs=("$dist"/*.deb)
  [ ${#debs[@]} -eq 3 ] || { echo "  other .debs: ${debs[*]##*/}"; return 1; }
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || return 1
  [ "$(sed 's/.*  //' "$dist/SHA256SUMS" | sort | tr '\n' ' ')" = \
    "$(ls "$dist" | grep -v '^SHA256SUMS$' | sort | tr '\n' ' ')" ] || { echo "  SHA256SUMS misses files"; return 1; }
}
check "dist/ holds the source, the three .debs, VELDRNX.COM, the boot images, the DOS archive, the web page and SHA256SUMS" release_files_listed

same_bytes() {  # the two runs' FILE
  cmp "$work/dist1/$1" "$work/dist2/$1" || {
    [[ $1 == *.deb ]] && diff <(dpkg-deb -c "$work/dist1/$1") <(dpkg-deb -c "$work/dist2/$1") | head
    return 1
  }
}
check "reproducible: VELDRNX.COM byte for byte" same_bytes VELDRNX.COM
for f in "${deb:-none.deb}" "${lib_deb:-nolib.deb}" "${dev_deb:-nodev.deb}"; do
  check "reproducible: $(basename "$f") byte for byte" same_bytes "$(basename "$f")"
done
for f in "$work"/dist1/veldranox-*.tar.gz; do
  [ -e "$f" ] && check "reproducible: $(basename "$f") byte for byte" same_bytes "$(basename "$f")"
done

# --- The source package ---------------------------------------------------------------------
source_tarball=$(ls "$dist"/veldranox-[0-9]*.tar.gz 2>/dev/null | head -n 1)
source_package=$work/source-package
mkdir -p "$source_package"
# As a Debian developer builds it: the tarball unpacked, `dpkg-buildpackage -us -uc -b`, with the
# unit tests (the release's own build leaves them out).
debian_build() {
  tar -xzf "$source_tarball" -C "$source_package" || return 1
  local tree
  tree=$(ls -d "$source_package"/veldranox-*) || return 1
  # The source package (.dsc) for lintian first, from the tree as unpacked.
  (cd "$source_package" && dpkg-source -b "${tree##*/}") >"$work/dpkg-source.log" 2>&1 ||
    { cat "$work/dpkg-source.log"; return 1; }
  (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
    >"$work/dpkg-buildpackage.log" 2>&1 || { tail -n 30 "$work/dpkg-buildpackage.log"; return 1; }
  grep -q '100% tests passed' "$work/dpkg-buildpackage.log" || { echo "  the unit tests did not run"; return 1; }
  local p
  for p in "$deb" "$lib_deb" "$dev_deb"; do
    [ -f "$source_package/$(basename "$p")" ] || { echo "  no $(basename "$p")"; return 1; }
  done
}
check "the source tarball builds the three packages with dpkg-buildpackage -us -uc -b" debian_build

# --- The package's contents ------------------------------------------------------------------
[ -n "$deb" ] && [ -n "$lib_deb" ] && [ -n "$dev_deb" ] || { finish; exit; }
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"

# lintian --pedantic with its informational tags: no error, and each tag left is named, with its
# reason, in docs/packaging.md.
lintian_clean() {  # DEB or DSC
  local log
  log=$work/lintian-$(basename "$1").log
  lintian --pedantic --display-info --fail-on error "$1" >"$log" 2>&1 || { cat "$log"; return 1; }
  local tag bad=0
  for tag in $(sed -n 's/^[WIP]: [^:]*: \([a-z0-9-]*\).*/\1/p' "$log" | sort -u); do
    grep -q "\`$tag\`" "$root/docs/packaging.md" || { echo "  tag $tag is not in docs/packaging.md"; bad=1; }
  done
  return $bad
}
for f in "$deb" "$lib_deb" "$dev_deb"; do
  check "lintian --pedantic $(basename "$f"): each tag explained in docs/packaging.md" lintian_clean "$f"
done
dsc=$(ls "$source_package"/*.dsc 2>/dev/null | head -n 1)
check "lintian --pedantic on the source package: each tag explained in docs/packaging.md" lintian_clean "${dsc:-no.dsc}"

# The fields a Debian developer looks for, in each package.
homepage=$(sed -n 's/^Homepage: //p' "$root/debian/control")
fields_sound() {
  local f bad=0
  for f in "$deb" "$lib_deb" "$dev_deb"; do
    # dpkg leaves the field out where the source's name is the package's.
    [ "$(dpkg-deb -f "$f" Source)" = veldranox ] || [ "$(dpkg-deb -f "$f" Source Package)" = "Package: veldranox" ] ||
      { echo "  $(basename "$f"): Source $(dpkg-deb -f "$f" Source)"; bad=1; }
    [ -n "$homepage" ] && [ "$(dpkg-deb -f "$f" Homepage)" = "$homepage" ] || { echo "  $(basename "$f"): no Homepage"; bad=1; }
  done
  for f in "$lib_deb" "$dev_deb"; do
    [ "$(dpkg-deb -f "$f" Multi-Arch)" = same ] || { echo "  $(basename "$f"): not Multi-Arch: same"; bad=1; }
  done
  return $bad
}
check "Source veldranox and the Homepage in all three, Multi-Arch: same in the library's" fields_sound

package_holds() {
  local p missing=0
  for p in "${programs[@]}"; do
    [ -x "$unpacked/usr/bin/$p" ] || { echo "  no usr/bin/$p"; missing=1; }
    [ -s "$unpacked/usr/share/man/man1/$p.1.gz" ] || { echo "  no manual page for $p"; missing=1; }
  done
  for p in usr/share/veldranox/VELDRNX.COM usr/share/veldranox/VELDRNX.IMG usr/share/veldranox/VELDRNX-720K.IMG \
           usr/share/veldranox/VELDRNX-1200K.IMG usr/share/veldranox/VELDRNX.ISO \
           usr/share/doc/veldranox/copyright usr/share/doc/veldranox/changelog.gz \
           usr/share/doc/veldranox/README.md.gz usr/share/icons/hicolor/scalable/apps/veldranox.svg; do
    [ -s "$unpacked/$p" ] || { echo "  no $p"; missing=1; }
  done
  # The licence is the copyright file's; no second copy beside it.
  [ ! -e "$unpacked/usr/share/doc/veldranox/LICENSE" ] || { echo "  a LICENSE beside the copyright"; missing=1; }
  cmp "$unpacked/usr/share/veldranox/VELDRNX.COM" "$dist/VELDRNX.COM" || missing=1
  return $missing
}
check "the package holds the programs, their pages, VELDRNX.COM and the boot floppy, the docs" package_holds

# The library's packages as Debian has them: the shared object in the package its SONAME names,
# with a shlibs file and dpkg's ldconfig trigger; the rest in -dev, which needs that very build.
lib_unpacked=$work/lib-unpacked
dpkg-deb -x "$lib_deb" "$lib_unpacked"
dpkg-deb -x "$dev_deb" "$lib_unpacked"
dpkg-deb -e "$lib_deb" "$work/lib-control"
lib_package=$(dpkg-deb -f "$lib_deb" Package)
dev_package=$(dpkg-deb -f "$dev_deb" Package)
library_packages_sound() {
  local shared soname bad=0 dir p
  shared=$(dpkg-deb -c "$lib_deb" | awk '$1 ~ /^-/ && $6 ~ /\.so\./ {print $6}')
  [ "$(wc -l <<<"$shared")" -eq 1 ] || { echo "  shared objects: $shared"; return 1; }
  soname=$(readelf -d "$lib_unpacked/$shared" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  # libveldranox_fdiv.so.1 belongs in libveldranox-fdiv1 (Debian policy 8.1).
  local named_after
  named_after=$(sed 's/\.so\.\([0-9]*\)$/\1/; s/_/-/g' <<<"$soname")
  [ -n "$soname" ] && [ "$lib_package" = "$named_after" ] || { echo "  SONAME $soname in $lib_package"; bad=1; }
  [ "$(cat "$work/lib-control/shlibs")" = "libveldranox_fdiv ${soname##*.so.} $lib_package (>= $(dpkg-deb -f "$lib_deb" Version))" ] ||
    { echo "  shlibs: $(cat "$work/lib-control/shlibs")"; bad=1; }
  grep -qx 'activate-noawait ldconfig' "$work/lib-control/triggers" || { echo "  no ldconfig trigger"; bad=1; }
  # The trigger alone: no maintainer script that runs ldconfig itself.
  for p in preinst postinst prerm postrm; do
    [ ! -e "$work/lib-control/$p" ] || { echo "  a $p script"; bad=1; }
  done
  # The symbols file names every call the shared object exports, and nothing else.
  local exported listed
  exported=$(nm -D --defined-only "$lib_unpacked/$shared" | awk '$2 == "T" {print $3}' | sort)
  listed=$(sed -n 's/^ \([a-z_0-9]*\)@Base .*/\1/p' "$work/lib-control/symbols" 2>/dev/null | sort)
  [ -n "$exported" ] && [ "$exported" = "$listed" ] ||
    { echo "  exported: $(echo $exported)"; echo "  symbols:  $(echo $listed)"; bad=1; }
  [ "$(dpkg-deb -f "$dev_deb" Depends)" = "$lib_package (= $(dpkg-deb -f "$lib_deb" Version))" ] ||
    { echo "  $dev_package depends on: $(dpkg-deb -f "$dev_deb" Depends)"; bad=1; }
  dir=$lib_unpacked/$(dirname "$shared")
  [ "$(readlink "$dir/libveldranox_fdiv.so")" = "$soname" ] || { echo "  no .so link to $soname"; bad=1; }
  for p in "$dir/libveldranox_fdiv.a" "$dir/pkgconfig/veldranox-fdiv.pc" "$lib_unpacked/usr/include/veldranox_fdiv.h" \
           "$lib_unpacked/usr/share/doc/$lib_package/copyright" "$lib_unpacked/usr/share/doc/$lib_package/changelog.gz" \
           "$lib_unpacked/usr/share/doc/$dev_package/copyright" "$lib_unpacked/usr/share/doc/$dev_package/changelog.gz"; do
    [ -s "$p" ] || { echo "  no ${p#"$lib_unpacked"/}"; bad=1; }
  done
  # dh_strip's stripping: no .comment section left in the shared object or the static library.
  ! readelf -S "$lib_unpacked/$shared" "$dir/libveldranox_fdiv.a" | grep -q '\.comment' ||
    { echo "  a .comment section left"; bad=1; }
  # Nothing of the library in the programs' package, nothing of -dev in the shared one.
  ! dpkg-deb -c "$deb" | grep -q 'veldranox_fdiv\|veldranox-fdiv' || { echo "  the library in $(basename "$deb")"; bad=1; }
  ! dpkg-deb -c "$lib_deb" | grep -q '\.so$\|\.a$\|\.h$\|\.pc$' || { echo "  development files in $lib_package"; bad=1; }
  return $bad
}
check "the library's packages: named after the SONAME, shlibs and symbols, the ldconfig trigger only, -dev on this build" \
  library_packages_sound

desktop_entry_valid() {
  local entry
  entry=$(ls "$unpacked"/usr/share/applications/*.desktop) || return 1
  desktop-file-validate "$entry" || return 1
  grep -qx 'Exec=veldranox-window' "$entry" || return 1
  local icon
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -s "$unpacked/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "  no icon $icon"; return 1; }
}
check "desktop entry valid, starting veldranox-window with our icon" desktop_entry_valid
check "AppStream metainfo valid" appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml

# The metainfo's web address is the Homepage, and each screenshot one of docs/img under it.
metainfo_links() {
  local metainfo bad=0 image
  metainfo=$(ls "$unpacked"/usr/share/metainfo/*.metainfo.xml) || return 1
  grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo" || { echo "  no homepage url $homepage"; bad=1; }
  local images
  images=$(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' "$metainfo")
  [ "$(wc -w <<<"$images")" -ge 2 ] || { echo "  screenshots: $images"; return 1; }
  grep -q '<screenshot type="default">' "$metainfo" || { echo "  no default screenshot"; bad=1; }
  for image in $images; do
    [[ $image == "${homepage}docs/img/"*.png ]] && [ -s "$root/docs/img/${image##*/}" ] &&
      [ -s "$unpacked/usr/share/doc/veldranox/docs/img/${image##*/}" ] || { echo "  $image is not of docs/img"; bad=1; }
  done
  return $bad
}
check "AppStream: the homepage's url, screenshots from docs/img" metainfo_links

# Each PNG size is the SVG as librsvg draws it, pixel for pixel.
icons_agree() {
  local png size bad=0
  for png in "$unpacked"/usr/share/icons/hicolor/*x*/apps/veldranox.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    size=${size%x*}
    rsvg-convert -w "$size" -h "$size" "$unpacked/usr/share/icons/hicolor/scalable/apps/veldranox.svg" \
      -o "$work/icon-$size.png" || return 1
    [ "$(compare -metric AE "$work/icon-$size.png" "$png" null: 2>&1)" = 0 ] ||
      { echo "  ${size}x$size differs from the SVG"; bad=1; }
  done
  [ "$(ls "$unpacked"/usr/share/icons/hicolor/*x*/apps/veldranox.png | wc -l)" -ge 5 ] || bad=1
  return $bad
}
check "icon: every PNG size is the SVG's picture" icons_agree

# man -l shows each page without a warning, lexgrog finds its NAME, and its OPTIONS are exactly
# the options of the program's --help.
manual_page_sound() {
  local p=$1 page=$unpacked/usr/share/man/man1/$1.1.gz
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  lexgrog "$page" | grep -q "\"$p - " || { lexgrog "$page"; return 1; }
  local section
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    zcat "$page" | grep -qx "\.SH \"\?$section\"\?" || { echo "  no $section"; return 1; }
  done
  local from_help from_page
  from_help=$("$unpacked/usr/bin/$p" --help | grep -o -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ')
  from_page=$(zcat "$page" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | grep -A1 '^\.TP' |
              grep -o '^\.[BI][RI]\? \\-\\-[a-z\\-]*' | sed 's/^[^ ]* //; s/\\-/-/g' | sort -u | tr '\n' ' ')
  # --help itself is in every page, though no --help lists itself.
  [ "$from_page" = "$(printf '%s\n' $from_help --help | sort -u | tr '\n' ' ')" ] ||
    { echo "  --help: $from_help"; echo "  page:   $from_page"; return 1; }
}
for p in "${programs[@]}"; do
  check "manual page of $p: clean, and its options are those of --help" manual_page_sound "$p"
done

# --- Installed with apt-get, run from PATH, removed -------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  fail "installing the .deb needs root (CI runs as root): run this suite as root"
  finish
  exit
fi
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
packages=("$package" "$lib_package" "$dev_package")
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -q "$@"; }
# Each package still installed, purged.
remove_packages() {
  local p installed=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q ' installed$' && installed+=("$p")
  done
  [ ${#installed[@]} -eq 0 ] || apt_get purge "${installed[@]}" >"$work/purge.log" 2>&1
}
full_disk=$work/full-disk  # a small tmpfs, mounted by the last check
trap 'mountpoint -q "$full_disk" && umount "$full_disk"; remove_packages; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

install_package() {
  (cd "$dist" && apt_get install "./$(basename "$deb")") >"$work/install.log" 2>&1 ||
    { tail -n 20 "$work/install.log"; return 1; }
}
check "apt-get installs the .deb" install_package

on_path() {
  local p
  for p in "${programs[@]}"; do
    [ "$(command -v "$p")" = "/usr/bin/$p" ] || { echo "  $p is not /usr/bin/$p"; return 1; }
  done
}
check "the four programs are on PATH" on_path

# The release the program shows on its closing notice is the one every --version, the package
# and the manual pages give.
shots=$work/shots
whole_run() {
  (cd "$work" && veldranox-sim --shots "$shots" >"$work/run.out" 2>"$work/run.err") ||
    { cat "$work/run.err"; return 1; }
  grep -q 'Your system checks out as normal' "$shots"/*-end.txt
}
check "a whole veldranox-sim run from PATH" whole_run
shown=$(grep -ho 'VELDRANOX [0-9.]*, written by' "$shots"/*-end.txt 2>/dev/null | head -n 1 |
        sed 's/VELDRANOX \([0-9.]*\),.*/\1/')
check "the closing notice shows a release" test -n "$shown"
expect "the package's version is the release shown" "$version" "$shown"
for p in "${programs[@]}"; do
  expect "$p --version names the release shown" \
    "$("$p" --version | sed -n 's/^[a-z-]* (VELDRANOX \([^,]*\), build .*/\1/p')" "$shown"
  expect "$p's manual page names the release shown" \
    "$(man "$p" 2>/dev/null | tail -n 1 | grep -o "VELDRANOX [0-9.]*")" "VELDRANOX $shown"
done
expect "man -w veldranox finds the installed page" "$(man -w veldranox)" \
  "/usr/share/man/man1/veldranox.1.gz"
check "VELDRNX.COM installed under /usr/share/veldranox" cmp /usr/share/veldranox/VELDRNX.COM "$dist/VELDRNX.COM"
check "the desktop's menu has veldranox-window" \
  bash -c "grep -lx 'Exec=veldranox-window' /usr/share/applications/*.desktop >/dev/null"

# The library as another program gets it from the packages: built through pkg-config alone (no
# search path of ours), and run with the shared object the dynamic linker finds by its cache.
install_library() {
  (cd "$dist" && apt_get install "./$(basename "$lib_deb")" "./$(basename "$dev_deb")") \
    >"$work/install-library.log" 2>&1 || { tail -n 20 "$work/install-library.log"; return 1; }
}
check "apt-get installs $lib_package and $dev_package" install_library
installed_library=$(dpkg -L "$lib_package" 2>/dev/null | grep '/libveldranox_fdiv\.so\.[0-9]*$')
# is_installed_library PATH: the file the package installed, though the linker may name it through
# /lib, the link to /usr/lib.
is_installed_library() {
  [ -n "$installed_library" ] && [ -n "$1" ] && [ "$(realpath "$1")" = "$(realpath "$installed_library")" ] ||
    { echo "  $1 is not $installed_library"; return 1; }
}
library_program() {
  # shellcheck disable=SC2046 # pkg-config's words are the compiler's words
  env -u PKG_CONFIG_PATH cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$work/published_pairs" \
    "$root/tests/library/published_pairs.c" $(env -u PKG_CONFIG_PATH pkg-config --cflags --libs veldranox-fdiv) ||
    return 1
  env -u LD_LIBRARY_PATH "$work/published_pairs" >"$work/published_pairs.out" 2>&1
  grep -qx 'all passed' "$work/published_pairs.out" || { cat "$work/published_pairs.out"; return 1; }
  is_installed_library "$(env -u LD_LIBRARY_PATH ldd "$work/published_pairs" |
                          sed -n 's/.*libveldranox_fdiv\.so\.[0-9]* => \([^ ]*\) .*/\1/p')"
}
check "a C program built with pkg-config --cflags --libs veldranox-fdiv divides the published pairs" library_program
check "ldconfig's cache has the library" is_installed_library \
  "$(ldconfig -p | sed -n 's/.*libveldranox_fdiv\.so\.[0-9]* (.*) => //p' | head -n 1)"
for p in "${packages[@]}"; do dpkg -L "$p" 2>/dev/null; done >"$work/installed-files"

nothing_left() {
  remove_packages || { cat "$work/purge.log"; return 1; }
  local p path left=0
  for p in "${packages[@]}"; do
    ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed || { echo "  $p still installed"; left=1; }
    [ ! -e "/usr/share/doc/$p" ] || { echo "  /usr/share/doc/$p left"; left=1; }
  done
  [ -s "$work/installed-files" ] || { echo "  dpkg listed no files"; return 1; }
  while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
      echo "  left: $path"
      left=1
    fi
  done <"$work/installed-files"
  [ ! -e /usr/share/veldranox ] || { echo "  /usr/share/veldranox left"; left=1; }
  ! ldconfig -p | grep -q libveldranox_fdiv || { echo "  the library still in ldconfig's cache"; left=1; }
  return $left
}
check "all three purged, nothing of them is left" nothing_left

# --- The release onto a full disk ------------------------------------------------------------
# A tmpfs with room for the source tarball and little more: each file the release writes is there
# whole or not at all, nothing half-written or temporary is left, another file of the folder
# stays, and the last line says the release failed, naming the file.
full_disk_release() {
  mkdir -p "$full_disk" || return 1
  local size=$(( $(stat -c %s "$source_tarball") / 1024 + 64 ))
  mount -t tmpfs -o "size=${size}k" tmpfs "$full_disk" || { echo "  no tmpfs (needs root, CAP_SYS_ADMIN)"; return 1; }
  echo "not the release's" >"$full_disk/notes.txt"
  local status=0 bad=0
  JOBS=$jobs "$root/scripts/release" --out "$full_disk" >"$work/full-disk.out" 2>"$work/full-disk.log" || status=$?
  [ "$status" -ne 0 ] || { echo "  exit status 0"; bad=1; }
  local last
  last=$(tail -n 1 "$work/full-disk.log")
  [[ $last == "release: failed: writing $full_disk/"?* ]] || { echo "  last line: $last"; bad=1; }
  local f
  for f in "$full_disk"/* "$full_disk"/.[!.]*; do
    [ -e "$f" ] || continue
    case ${f##*/} in
      notes.txt) [ "$(cat "$f")" = "not the release's" ] || { echo "  notes.txt changed"; bad=1; } ;;
      *) cmp -s "$f" "$dist/${f##*/}" || { echo "  ${f##*/} is not a whole release file"; bad=1; } ;;
    esac
  done
  [ -e "$full_disk/$(basename "$source_tarball")" ] || { echo "  the source tarball, with room, is not there"; bad=1; }
  [ ! -e "$full_disk/${last##*/}" ] || { echo "  the file that failed, ${last##*/}, is there"; bad=1; }
  umount "$full_disk" || bad=1
  return $bad
}
check "scripts/release on a full disk: whole files or none, and a last line saying it failed" full_disk_release

finish
