# Installing Scriblon as a desktop program: the two executables (their own folders install them),
# the desktop entry, the icon in the icon theme's sizes, the AppStream data and the manual pages.
# Everything that carries the version takes it from project().
include(GNUInstallDirs)

set(SCRIBLON_APP_ID "com.tarvex.scriblon")
set(SCRIBLON_HOMEPAGE "https://www.tarvex.com/scriblon" CACHE STRING
    "Home page named in the AppStream data and the package")
set(SCRIBLON_SCREENSHOT_URL "${SCRIBLON_HOMEPAGE}/docs" CACHE STRING
    "Web folder that holds the pictures of docs/, for the AppStream screenshots")
set(SCRIBLON_RELEASE_DATE "2026-12-15" CACHE STRING "Release date of this version (YYYY-MM-DD)")
set(SCRIBLON_ICON_SIZES 16 22 24 32 48 64 128 256)

set(packaging_src "${CMAKE_SOURCE_DIR}/packaging")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")

find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is needed to make the converter's manual page: run scripts/setup.sh")
endif()

# Tools that run during the build are quiet and must not fail a sanitizer build on the toolkit's
# own start-up allocations.
set(build_tool_env ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0)

# The icon: the window's own drawing, rendered once per size.
add_executable(scriblon-icon-tool "${packaging_src}/IconTool.cpp" "${CMAKE_SOURCE_DIR}/app/uScriblonArt.cpp")
target_include_directories(scriblon-icon-tool PRIVATE "${CMAKE_SOURCE_DIR}/app")
target_link_libraries(scriblon-icon-tool PRIVATE Qt6::Gui)
set(icon_files)
foreach(size IN LISTS SCRIBLON_ICON_SIZES)
  list(APPEND icon_files "${packaging_out}/hicolor/${size}x${size}/apps/${SCRIBLON_APP_ID}.png")
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${build_tool_env} $<TARGET_FILE:scriblon-icon-tool> "${packaging_out}/hicolor"
          ${SCRIBLON_APP_ID} ${SCRIBLON_ICON_SIZES}
  DEPENDS scriblon-icon-tool
  COMMENT "Drawing the application icon")

# The screenshots that docs/ holds, each with its caption; the first is the default one.
set(screenshot_captions
  "screenshot.png|The window after translating a photograph"
  "about.png|The About box")
set(SCRIBLON_SCREENSHOTS "")
set(screenshot_type " type=\"default\"")
foreach(entry IN LISTS screenshot_captions)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 caption)
  if(EXISTS "${CMAKE_SOURCE_DIR}/docs/${file}")
    string(APPEND SCRIBLON_SCREENSHOTS
      "    <screenshot${screenshot_type}>\n"
      "      <caption>${caption}</caption>\n"
      "      <image>${SCRIBLON_SCREENSHOT_URL}/${file}</image>\n"
      "    </screenshot>\n")
    set(screenshot_type "")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/docs/screenshot.png" "${CMAKE_SOURCE_DIR}/docs/about.png")
configure_file("${packaging_src}/${SCRIBLON_APP_ID}.metainfo.xml.in"
               "${packaging_out}/${SCRIBLON_APP_ID}.metainfo.xml" @ONLY)
configure_file("${packaging_src}/scriblon.1.in" "${packaging_out}/scriblon.1" @ONLY)
# The package's copyright statement in Debian's machine-readable form; the licence is the one the
# AppStream data names.
set(SCRIBLON_MAINTAINER "Tarvex <scriblon@tarvex.com>" CACHE STRING "Maintainer of the Debian package")
string(SUBSTRING "${SCRIBLON_RELEASE_DATE}" 0 4 SCRIBLON_COPYRIGHT_YEARS)
configure_file("${packaging_src}/copyright.in" "${packaging_out}/copyright" @ONLY)

# The converter's page comes from its own --help and --version, so the two cannot disagree;
# what --help cannot say comes from the include file.
add_custom_command(OUTPUT "${packaging_out}/scriblon-cli.1"
  COMMAND ${build_tool_env} ${HELP2MAN} --no-info --no-discard-stderr
          --name "turn pictures into text art"
          --include "${packaging_src}/scriblon-cli.h2m"
          --output "${packaging_out}/scriblon-cli.1" $<TARGET_FILE:scriblon-cli>
  DEPENDS scriblon-cli "${packaging_src}/scriblon-cli.h2m"
  COMMENT "Making the manual page of scriblon-cli")
set(man_pages)
foreach(page IN ITEMS scriblon.1 scriblon-cli.1)
  add_custom_command(OUTPUT "${packaging_out}/${page}.gz"
    COMMAND ${GZIP} -9nc "${packaging_out}/${page}" > "${packaging_out}/${page}.gz"
    DEPENDS "${packaging_out}/${page}")
  list(APPEND man_pages "${packaging_out}/${page}.gz")
endforeach()

add_custom_target(scriblon-install-data ALL DEPENDS ${icon_files} ${man_pages})

install(FILES "${packaging_src}/${SCRIBLON_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${packaging_out}/${SCRIBLON_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(DIRECTORY "${packaging_out}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${packaging_out}/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/scriblon")
