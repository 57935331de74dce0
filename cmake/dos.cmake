# VELDRNX.COM, the program for DOS: the core files and src/platform/dos built by the host g++
# for 16-bit real mode (-m16: 32-bit instructions with operand prefixes, so a 386 or later),
# freestanding, linked flat at 0100h by our own linker script. See docs/dos.md.
#
#   cmake --build <build> --target veldrnx_com        -> <build>/VELDRNX.COM
#   cmake --build <build> --target veldrnx_dos_tests  -> <build>/dos/*.COM (test helpers)
#
# The commands are our own rather than CMake's C++ rules, so that no hosted flag (sanitizers,
# build type, PIE) ever reaches the DOS objects.

# Script mode: print the size of a linked program (called after the program's link; the test
# helpers' links stay quiet).
if(CMAKE_SCRIPT_MODE_FILE)
  file(SIZE "${COM_FILE}" file_size)
  execute_process(COMMAND "${NM}" "${ELF_FILE}" OUTPUT_VARIABLE symbols)
  foreach(name IN ITEMS __bss_start __bss_end __stack_top)
    string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${name}\n" found "${symbols}")
    math(EXPR ${name} "0x${CMAKE_MATCH_1}")
  endforeach()
  math(EXPR zeroed "${__bss_end} - ${__bss_start}")
  math(EXPR free "65536 - ${__stack_top}")
  get_filename_component(name "${COM_FILE}" NAME)
  message("${name}: ${file_size} bytes of code and data, ${zeroed} bytes zeroed at start-up, "
          "stack to ${__stack_top}, ${free} bytes of the 64 KiB segment free")
  return()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(dos_default_cxx "${CMAKE_CXX_COMPILER}")
else()
  find_program(dos_default_cxx NAMES g++)
endif()
set(VELDRANOX_DOS_CXX "${dos_default_cxx}" CACHE FILEPATH
    "g++ used for the 16-bit DOS build (needs g++-multilib for the 32-bit headers)")
find_program(VELDRANOX_DOS_OBJCOPY NAMES objcopy)
find_program(VELDRANOX_DOS_NM NAMES nm)

set(dos_source_dir ${CMAKE_CURRENT_LIST_DIR}/..)
set(dos_build_dir ${CMAKE_BINARY_DIR}/dos)
set(dos_linker_script ${dos_source_dir}/src/platform/dos/com.ld)

# Small code: link-time optimisation, 4-byte stack alignment, arguments in registers (the
# assembly stubs take them in EAX, EDX and ECX) and popped by the callee. Compiling and linking
# both take them. No dead-store trimming: it splits each zeroed register block (`Registers regs{}`)
# into a store per field left unset, about 500 bytes over all the INT calls.
set(dos_code_flags
  -march=i386 -Oz -flto -mpreferred-stack-boundary=2 -mregparm=3 -mrtd -fomit-frame-pointer
  -fconserve-stack -malign-data=abi -fno-tree-dse)
set(dos_cxx_flags
  -std=c++20 -m16 ${dos_code_flags} -ffreestanding -fno-exceptions -fno-rtti -nostdlib
  -msoft-float -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables
  -fno-unwind-tables -fno-threadsafe-statics -fno-tree-loop-distribute-patterns
  -ffunction-sections -fdata-sections ${veldranox_warning_flags}
  -DVELDRANOX_RUN_WORD_ONLY -I${dos_source_dir}/src)
set(dos_asm_flags -m16 -march=i386 ${veldranox_warning_flags})
set(dos_link_flags
  -m16 ${dos_code_flags} -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,-T,${dos_linker_script})

# Can this compiler build for 16-bit DOS here? (Without g++-multilib the 32-bit headers behind
# <cstdint> are missing.)
set(dos_probe ${dos_build_dir}/probe.cpp)
file(WRITE ${dos_probe} "#include <cstdint>\n#include <limits>\n#include <type_traits>\nuint32_t f(uint32_t a) { return a; }\n")
execute_process(
  COMMAND ${VELDRANOX_DOS_CXX} ${dos_cxx_flags} -fsyntax-only ${dos_probe}
  RESULT_VARIABLE dos_probe_result OUTPUT_QUIET ERROR_VARIABLE dos_probe_error)
if(dos_probe_result EQUAL 0 AND VELDRANOX_DOS_OBJCOPY)
  set(dos_default ON)
else()
  set(dos_default OFF)
  message(STATUS "VELDRNX.COM not built by default: ${VELDRANOX_DOS_CXX} -m16 fails here "
                 "(install g++-multilib): ${dos_probe_error}")
endif()
option(VELDRANOX_DOS "Build VELDRNX.COM and its DOS test helpers with the default target"
       ${dos_default})
if(VELDRANOX_DOS)
  set(dos_all ALL)
else()
  set(dos_all "")
endif()
# The test helpers only with the tests.
if(VELDRANOX_DOS AND BUILD_TESTING)
  set(dos_tests_all ALL)
else()
  set(dos_tests_all "")
endif()

# Compiles each source (C++ or .S, paths under the source tree) once into <build>/dos/obj and
# appends the objects to out_var.
function(dos_objects out_var)
  set(new_objects)
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${dos_source_dir} ${source})
    set(object ${dos_build_dir}/obj/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    if(source MATCHES "\\.S$")
      set(flags ${dos_asm_flags})
    else()
      set(flags ${dos_cxx_flags})
    endif()
    get_property(done GLOBAL PROPERTY dos_object_${relative})
    if(NOT done)
      set_property(GLOBAL PROPERTY dos_object_${relative} TRUE)
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
        COMMAND ${VELDRANOX_DOS_CXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        COMMENT "DOS: compiling ${relative}"
        VERBATIM)
    endif()
    list(APPEND new_objects ${object})
  endforeach()
  set(${out_var} ${${out_var}} ${new_objects} PARENT_SCOPE)
endfunction()

# Links objects into <output> (a .COM) with the linker script and keeps a map next to it. Only
# the program's own link prints its size: the helpers' sizes are nobody's business at build time.
function(dos_link output)
  get_filename_component(name ${output} NAME_WE)
  set(elf ${dos_build_dir}/${name}.elf)
  set(report_size)
  if(name STREQUAL "VELDRNX")
    set(report_size COMMAND ${CMAKE_COMMAND} -DCOM_FILE=${output} -DELF_FILE=${elf}
                    -DNM=${VELDRANOX_DOS_NM} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VELDRANOX_DOS_CXX} ${dos_link_flags} -Wl,-Map=${elf}.map -o ${elf} ${ARGN}
    COMMAND ${VELDRANOX_DOS_OBJCOPY} -O binary ${elf} ${output}
    ${report_size}
    DEPENDS ${ARGN} ${dos_linker_script}
    COMMENT "DOS: linking ${name}.COM"
    VERBATIM)
endfunction()

veldranox_core_sources(dos_core_sources ${dos_source_dir})
file(GLOB dos_platform_sources CONFIGURE_DEPENDS
  ${dos_source_dir}/src/platform/dos/*.cpp ${dos_source_dir}/src/platform/dos/*.S)

set(dos_program_objects)
dos_objects(dos_program_objects ${dos_core_sources} ${dos_platform_sources})
dos_link(${CMAKE_BINARY_DIR}/VELDRNX.COM ${dos_program_objects})
add_custom_target(veldrnx_com ${dos_all} DEPENDS ${CMAKE_BINARY_DIR}/VELDRNX.COM)

# Test helpers and launchers (tests/dos): the same start-up code and runtime, and for PLATCHK
# the platform layer itself without the core.
set(dos_tests_dir ${dos_source_dir}/tests/dos)
set(dos_start_objects)
dos_objects(dos_start_objects
  ${dos_source_dir}/src/platform/dos/crt0.S ${dos_source_dir}/src/platform/dos/runtime.cpp
  ${dos_tests_dir}/helper_io.cpp)
set(dos_helper_objects ${dos_start_objects})
dos_objects(dos_helper_objects ${dos_tests_dir}/helper_start.cpp)

set(dos_helper_outputs)
foreach(helper IN ITEMS launch scrdump keydump alive)
  set(helper_objects ${dos_helper_objects})
  dos_objects(helper_objects ${dos_tests_dir}/${helper}.cpp)
  file(GLOB helper_asm CONFIGURE_DEPENDS ${dos_tests_dir}/${helper}_*.S)
  if(helper_asm)
    dos_objects(helper_objects ${helper_asm})
  endif()
  string(TOUPPER ${helper} upper)
  dos_link(${dos_build_dir}/${upper}.COM ${helper_objects})
  list(APPEND dos_helper_outputs ${dos_build_dir}/${upper}.COM)
endforeach()

set(dos_check_objects ${dos_start_objects})
dos_objects(dos_check_objects
  ${dos_source_dir}/src/platform/dos/isr.S ${dos_source_dir}/src/platform/dos/start.cpp
  ${dos_source_dir}/src/platform/dos/video.cpp ${dos_source_dir}/src/platform/dos/keyboard.cpp
  ${dos_tests_dir}/platform_check.cpp)
dos_link(${dos_build_dir}/PLATCHK.COM ${dos_check_objects})
list(APPEND dos_helper_outputs ${dos_build_dir}/PLATCHK.COM)

add_custom_target(veldrnx_dos_tests ${dos_tests_all} DEPENDS ${dos_helper_outputs})
# The helpers share objects with the program: built after it, so that no object is compiled by
# two targets at once (and read by one link while the other rewrites it).
add_dependencies(veldrnx_dos_tests veldrnx_com)

# The DOSBox suite (needs dosbox, and xvfb, xdotool for the keyed runs) is the CTest tests
# dos_headless and dos_keyed_* (label dos, `ctest --preset dos`), its parts side by side; this
# target runs it whole on its own.
add_custom_target(dos_suite
  COMMAND bash ${dos_tests_dir}/run_tests.sh ${CMAKE_BINARY_DIR}
  DEPENDS veldrnx_com veldrnx_dos_tests
  USES_TERMINAL
  VERBATIM)

# The boot floppy (build/VELDRNX.IMG, 1.44 MB), the same for 720 KB and 1.2 MB drives
# (VELDRNX-720K.IMG, VELDRNX-1200K.IMG) and the CD made of the first (build/VELDRNX.ISO):
# VELDRNX.COM as built, with our boot sector and resident DOS layer (src/platform/boot), on FAT12
# disks that mkfs.fat and mtools lay out and xorriso puts on a CD. See docs/boot.md.
set(boot_source_dir ${dos_source_dir}/src/platform/boot)
set(boot_objects)
dos_objects(boot_objects ${boot_source_dir}/boot_sector.S ${boot_source_dir}/layer.S
  ${boot_source_dir}/fat12.S ${boot_source_dir}/dos_services.S)
set(boot_elf ${dos_build_dir}/BOOT.elf)
set(boot_bin ${dos_build_dir}/BOOT.BIN)
add_custom_command(
  OUTPUT ${boot_bin}
  COMMAND ${VELDRANOX_DOS_CXX} -m16 -nostdlib -static -no-pie -Wl,--build-id=none
          -Wl,--no-warn-rwx-segments -Wl,-T,${boot_source_dir}/boot.ld -Wl,-Map=${boot_elf}.map
          -o ${boot_elf} ${boot_objects}
  COMMAND ${VELDRANOX_DOS_OBJCOPY} -O binary ${boot_elf} ${boot_bin}
  DEPENDS ${boot_objects} ${boot_source_dir}/boot.ld
  COMMENT "DOS: linking the boot sector and layer"
  VERBATIM)

find_program(VELDRANOX_MKFS_FAT NAMES mkfs.fat mkfs.vfat PATHS /usr/sbin /sbin)
find_program(VELDRANOX_MCOPY NAMES mcopy)
find_program(VELDRANOX_XORRISO NAMES xorriso)
set(boot_image ${CMAKE_BINARY_DIR}/VELDRNX.IMG)
set(boot_iso ${CMAKE_BINARY_DIR}/VELDRNX.ISO)
set(boot_image_720k ${CMAKE_BINARY_DIR}/VELDRNX-720K.IMG)
set(boot_image_1200k ${CMAKE_BINARY_DIR}/VELDRNX-1200K.IMG)
set(boot_outputs ${boot_image} ${boot_iso} ${boot_image_720k} ${boot_image_1200k})
set(boot_readme ${dos_build_dir}/README.TXT)
set(boot_all ${dos_all})
if(VELDRANOX_MKFS_FAT AND VELDRANOX_MCOPY AND VELDRANOX_XORRISO)
  get_filename_component(mkfs_dir ${VELDRANOX_MKFS_FAT} DIRECTORY)
  add_custom_command(
    OUTPUT ${boot_outputs}
    # README.TXT with DOS line ends
    COMMAND sed -e "s/$/\\r/" ${boot_source_dir}/readme.txt > ${boot_readme}
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${mkfs_dir}:$ENV{PATH}"
            bash ${boot_source_dir}/make_image.sh ${boot_bin} ${CMAKE_BINARY_DIR}/VELDRNX.COM
            ${boot_readme} 1440 ${boot_image} ${boot_iso}
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${mkfs_dir}:$ENV{PATH}"
            bash ${boot_source_dir}/make_image.sh ${boot_bin} ${CMAKE_BINARY_DIR}/VELDRNX.COM
            ${boot_readme} 720 ${boot_image_720k}
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${mkfs_dir}:$ENV{PATH}"
            bash ${boot_source_dir}/make_image.sh ${boot_bin} ${CMAKE_BINARY_DIR}/VELDRNX.COM
            ${boot_readme} 1200 ${boot_image_1200k}
    DEPENDS ${boot_bin} ${CMAKE_BINARY_DIR}/VELDRNX.COM ${boot_source_dir}/make_image.sh
            ${boot_source_dir}/seal_image.sh ${boot_source_dir}/readme.txt
    COMMENT "DOS: the boot floppies VELDRNX.IMG, VELDRNX-720K.IMG, VELDRNX-1200K.IMG and the CD VELDRNX.ISO"
    VERBATIM)
else()
  # Left out of the default build; asked for by name (the dos preset), it says what is missing.
  set(boot_all "")
  message(STATUS "VELDRNX.IMG not built by default: mkfs.fat, mcopy or xorriso is missing "
                 "(Debian: dosfstools, mtools, xorriso)")
  add_custom_command(
    OUTPUT ${boot_outputs}
    COMMAND ${CMAKE_COMMAND} -E echo
            "VELDRNX.IMG needs mkfs.fat (dosfstools), mcopy (mtools) and xorriso: scripts/install-deps"
    COMMAND false
    VERBATIM)
endif()
add_custom_target(veldrnx_img ${boot_all} DEPENDS ${boot_outputs})
# Installed with the program when the default build makes them (cmake/install.cmake).
if(boot_all)
  set(veldranox_boot_files VELDRNX.IMG VELDRNX.ISO VELDRNX-720K.IMG VELDRNX-1200K.IMG)
else()
  set(veldranox_boot_files)
endif()
# The boot objects are compiled by this target alone; the image takes the program's file.
add_dependencies(veldrnx_img veldrnx_com)
