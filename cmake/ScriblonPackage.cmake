# The Debian package (cpack -G DEB): what `cmake --install` puts under /usr, with the libraries it
# needs found by dpkg-shlibdeps and the fonts that its icon and default stand-in font are drawn with.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scriblon)
set(CPACK_PACKAGE_VENDOR "${SCRIBLON_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${SCRIBLON_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn pictures into text art")
# Lines of the control file's description take at most 80 characters, its leading blank included.
set(CPACK_PACKAGE_DESCRIPTION
  "Scriblon turns a picture into text art: every character of the result is
the one whose glyph differs from that part of the picture in the fewest
pixels. It reads Windows bitmaps, JPEG, GIF, icons and Windows and enhanced
metafiles. The package holds the window (scriblon) and the command-line
converter (scriblon-cli), which share one engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME scriblon)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SCRIBLON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SCRIBLON_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
include(CPack)
