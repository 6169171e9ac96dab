# Our own code builds without a single warning and stays that way: with GCC, the compiler the
# project is built and tested with, every warning in a source file of ours is an error. JUCE's
# module sources are compiled inside our targets too; they keep their warnings as warnings.
# Other compilers (the clang fuzz tree) warn differently, so there warnings stay warnings.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(kelvaro_werror_default ON)
else()
    set(kelvaro_werror_default OFF)
endif()
option(KELVARO_WARNINGS_AS_ERRORS "Treat warnings in the project's own sources as errors" ${kelvaro_werror_default})

set(kelvaro_third_party_dir "${PROJECT_SOURCE_DIR}/third_party")

# Marks every source file of the project's own that `target` compiles.
function(kelvaro_own_sources_warnings_as_errors target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT sources)
        return()
    endif()
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE ours)
        cmake_path(IS_PREFIX kelvaro_third_party_dir "${path}" NORMALIZE fetched)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
        if(ours AND NOT fetched AND NOT generated)
            set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
        endif()
    endforeach()
endfunction()

# Applies the rule to every compiled target defined in `dir` and the folders below it, so a new
# test or tool is covered without anyone remembering to ask.
function(kelvaro_warnings_as_errors_below dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            kelvaro_own_sources_warnings_as_errors(${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        cmake_path(IS_PREFIX kelvaro_third_party_dir "${subdir}" NORMALIZE fetched)
        if(NOT fetched)
            kelvaro_warnings_as_errors_below("${subdir}")
        endif()
    endforeach()
endfunction()
