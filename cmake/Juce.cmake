# JUCE 8 comes from scripts/fetch-juce.sh, unpacked into third_party/juce.
set(KELVARO_JUCE_DIR "${PROJECT_SOURCE_DIR}/third_party/juce" CACHE PATH "JUCE source tree")
if(NOT EXISTS "${KELVARO_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "JUCE not found in ${KELVARO_JUCE_DIR}: run scripts/setup.sh first")
endif()

add_subdirectory("${KELVARO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Debian's JUCE source has its bundled zlib, libpng and libjpeg removed; link the
# system libraries instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KELVARO_SYSTEM_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
