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
