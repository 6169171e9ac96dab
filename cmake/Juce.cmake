# JUCE 8 comes from scripts/fetch-juce.sh, unpacked into third_party/juce.
set(KELVARO_JUCE_DIR "${PROJECT_SOURCE_DIR}/third_party/juce" CACHE PATH "JUCE source tree")
if(NOT EXISTS "${KELVARO_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "JUCE not found in ${KELVARO_JUCE_DIR}: run scripts/setup.sh first")
endif()

# Our patches to JUCE (scripts/juce-patches/series) fix faults in code that ships inside the plug-in.
# A tree without them, or a JUCE they no longer fit, must not build.
set(kelvaro_juce_patches "${PROJECT_SOURCE_DIR}/scripts/juce-patches")
if(NOT EXISTS "${kelvaro_juce_patches}/series")
    message(FATAL_ERROR "The list of JUCE patches (${kelvaro_juce_patches}/series) is missing")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${kelvaro_juce_patches}/series")
file(STRINGS "${kelvaro_juce_patches}/series" kelvaro_juce_patch_names REGEX "^[^#]")
find_program(KELVARO_PATCH_PROGRAM patch REQUIRED)
foreach(patch_name IN LISTS kelvaro_juce_patch_names)
    string(STRIP "${patch_name}" patch_name)
    set(patch_file "${kelvaro_juce_patches}/${patch_name}")
    if(NOT EXISTS "${patch_file}")
        message(FATAL_ERROR "JUCE patch ${patch_name} is listed but missing from ${kelvaro_juce_patches}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    # Applied exactly when it reverses cleanly (--forward: a patch not yet applied is not "reversed").
    execute_process(COMMAND "${KELVARO_PATCH_PROGRAM}" -d "${KELVARO_JUCE_DIR}" -p1 --reverse --forward --dry-run --batch --quiet
                    INPUT_FILE "${patch_file}" RESULT_VARIABLE patch_missing OUTPUT_QUIET ERROR_QUIET)
    if(NOT patch_missing EQUAL 0)
        message(FATAL_ERROR "JUCE in ${KELVARO_JUCE_DIR} lacks our patch ${patch_name}: run scripts/setup.sh, "
                            "which fetches JUCE anew and applies it (or update the patch for this JUCE)")
    endif()
endforeach()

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
