# The executables' version block, made at build time from the one version of the build
# (PROJECT_VERSION, SCRIBLON_PRODUCT_VERSION, SCRIBLON_COMPANY_NAME) and linked into an ELF section
# of every executable that asks for it through scriblon_add_version_block(<target>).
include_guard(GLOBAL)

set(SCRIBLON_VERSION_BLOCK_DIR ${CMAKE_BINARY_DIR}/versionblock)
# The values go through a file, so that a changed version rebuilds the block.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionBlockValues.in
               ${SCRIBLON_VERSION_BLOCK_DIR}/VersionBlockValues.txt @ONLY)

add_executable(scriblon-versionblock ${CMAKE_CURRENT_LIST_DIR}/VersionBlockGen.cpp)
target_link_libraries(scriblon-versionblock PRIVATE platform-core)

add_custom_command(
  OUTPUT ${SCRIBLON_VERSION_BLOCK_DIR}/ScriblonVersionBlock.cpp
  COMMAND scriblon-versionblock ${SCRIBLON_VERSION_BLOCK_DIR}/VersionBlockValues.txt
          ${SCRIBLON_VERSION_BLOCK_DIR}/ScriblonVersionBlock.cpp
  DEPENDS scriblon-versionblock ${SCRIBLON_VERSION_BLOCK_DIR}/VersionBlockValues.txt
  COMMENT "Version block ${PROJECT_VERSION}"
  VERBATIM)
add_library(scriblon-versionblock-data OBJECT ${SCRIBLON_VERSION_BLOCK_DIR}/ScriblonVersionBlock.cpp)

function(scriblon_add_version_block target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:scriblon-versionblock-data>)
  add_dependencies(${target} scriblon-versionblock-data)
endfunction()
