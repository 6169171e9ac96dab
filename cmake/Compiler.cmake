# Compiler settings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# The plug-in has to run on the machines our users have, so the release build
# targets the x86-64-v2 baseline (SSE4.2, no AVX) rather than the build host.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set(KELVARO_ARCH_FLAGS -march=x86-64-v2 -mtune=generic)
endif()

# A sanitizer build (scripts/run-sanitized-tests.sh) instruments every target, JUCE included, and
# stops at the first report so that a finding fails its test.
set(KELVARO_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined (empty: none)")
if(KELVARO_SANITIZE)
    add_compile_options(-fsanitize=${KELVARO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${KELVARO_SANITIZE})
endif()

# The fuzz tree instruments everything for libFuzzer's coverage feedback; only the fuzz targets
# link libFuzzer itself (tests/fuzz).
if(KELVARO_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Link-time optimisation for release builds of the plug-in and everything linked with it. GCC is
# told to spread the link-time work over the machine's cores (-flto=auto); a plain -flto link runs
# its many partitions one after another and says so in a warning on every link.
add_library(kelvaro_lto INTERFACE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(kelvaro_lto INTERFACE $<$<CONFIG:Release>:-flto>)
    target_link_options(kelvaro_lto INTERFACE $<$<CONFIG:Release>:-flto=auto>)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(kelvaro_lto INTERFACE $<$<CONFIG:Release>:-flto>)
    target_link_options(kelvaro_lto INTERFACE $<$<CONFIG:Release>:-flto>)
endif()
