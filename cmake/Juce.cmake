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

# Every JUCE consumer links this so that JUCE's image and zip code uses the
# system libraries, and so that the features we never use stay out.
add_library(kelvaro_juce_config INTERFACE)
target_compile_definitions(kelvaro_juce_config INTERFACE
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_JACK=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(kelvaro_juce_config INTERFACE PkgConfig::KELVARO_SYSTEM_IMAGE_LIBS)
