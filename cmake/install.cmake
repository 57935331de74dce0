# What `cmake --install` puts where (GNUInstallDirs), and so what the Debian packages of debian/
# hold. Included by the top level, for the web page's build too.
include(GNUInstallDirs)

# The web page (preset web): its folder of static files.
if(EMSCRIPTEN)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/site/ DESTINATION ${CMAKE_INSTALL_DATADIR}/veldranox/web)
  return()
endif()

set(veldranox_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(veldranox_staged_dir ${PROJECT_BINARY_DIR}/packaging)
# The desktop entry's and the AppStream component's name.
set(VELDRANOX_APP_ID org.veldranox.Veldranox)
# The project's web address, for AppStream: the one of the source package's Homepage field.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control VELDRANOX_HOMEPAGE REGEX "^Homepage: ")
string(REGEX REPLACE "^Homepage: *([^ ]+/)$" "\\1" VELDRANOX_HOMEPAGE "${VELDRANOX_HOMEPAGE}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/control)
if(NOT VELDRANOX_HOMEPAGE MATCHES "^https://[^ ]+/$")
  message(FATAL_ERROR "debian/control has no Homepage: https://.../ line")
endif()

# The release's date in the manual pages and the metainfo: that of the commit built
# (SOURCE_DATE_EPOCH when set), so that one commit builds the same files on any day.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  if(git_result EQUAL 0 AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    string(TIMESTAMP VELDRANOX_RELEASE_DATE "%Y-%m-%d" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
endif()
if(NOT VELDRANOX_RELEASE_DATE)
  string(TIMESTAMP VELDRANOX_RELEASE_DATE "%Y-%m-%d" UTC)
endif()

# The programs, each with its manual page (gzip -n: no name or time stamp inside).
set(veldranox_programs veldranox veldranox-sim veldranox-census)
if(TARGET veldranox-window)
  list(APPEND veldranox_programs veldranox-window)
endif()
install(TARGETS ${veldranox_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
find_program(VELDRANOX_GZIP gzip REQUIRED)
foreach(program IN LISTS veldranox_programs)
  set(page ${veldranox_staged_dir}/man/${program}.1)
  configure_file(${veldranox_packaging_dir}/man/${program}.1.in ${page} @ONLY)
  execute_process(COMMAND ${VELDRANOX_GZIP} -9nkf ${page} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The window in the desktop's menu: its entry, its icon (drawn at build time by
# tools/icon) and its AppStream metainfo.
if(TARGET veldranox-window)
  configure_file(${veldranox_packaging_dir}/veldranox-window.desktop
                 ${veldranox_staged_dir}/${VELDRANOX_APP_ID}.desktop COPYONLY)
  configure_file(${veldranox_packaging_dir}/veldranox.metainfo.xml.in
                 ${veldranox_staged_dir}/${VELDRANOX_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${veldranox_staged_dir}/${VELDRANOX_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${veldranox_staged_dir}/${VELDRANOX_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/icon ${PROJECT_BINARY_DIR}/tools/icon)
  set(icon_dir ${veldranox_staged_dir}/icons)
  add_custom_command(
    OUTPUT ${icon_dir}/scalable/apps/veldranox.svg
    COMMAND veldranox-icon ${icon_dir}
    DEPENDS veldranox-icon
    COMMENT "Drawing the icon"
    VERBATIM)
  add_custom_target(veldranox_icon ALL DEPENDS ${icon_dir}/scalable/apps/veldranox.svg)
  install(DIRECTORY ${icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# The DOS program, and whatever else the DOS build makes for users: add a file of
# <build> to this list to install it under share/veldranox.
set(veldranox_dos_files VELDRNX.COM ${veldranox_boot_files})
if(VELDRANOX_DOS)
  list(TRANSFORM veldranox_dos_files PREPEND ${PROJECT_BINARY_DIR}/)
  install(FILES ${veldranox_dos_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/veldranox)
endif()

# The documentation (README's pictures and links point into docs/) and the licence.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
