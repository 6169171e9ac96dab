# Runs kelvaro_resgen over the fixture folder on a resource list made from
# ENTRIES (lines separated by '|') and checks the outcome.
#   EXPECT_ERROR set:   the run must fail, its error output must match this
#                       regular expression, and it must write nothing.
#   EXPECT_ERROR unset: the run must succeed and write the header, the lookup
#                       source and one data source per entry.
# Required: GENERATOR, FIXTURES, WORK_DIR, ENTRIES.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/out")

string(REPLACE "|" "\n" listText "${ENTRIES}")
file(WRITE "${WORK_DIR}/resources.list" "${listText}\n")

execute_process(
    COMMAND "${GENERATOR}" "${WORK_DIR}/resources.list" "${FIXTURES}" "${WORK_DIR}/out"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)

file(GLOB written "${WORK_DIR}/out/*")

if(DEFINED EXPECT_ERROR)
    if(result EQUAL 0)
        message(FATAL_ERROR "the generator accepted '${ENTRIES}'; expected an error matching '${EXPECT_ERROR}'")
    endif()
    if(NOT errors MATCHES "${EXPECT_ERROR}")
        message(FATAL_ERROR "the generator's message does not match '${EXPECT_ERROR}':\n${errors}")
    endif()
    if(written)
        message(FATAL_ERROR "the generator failed but still wrote: ${written}")
    endif()
    message(STATUS "refused as expected:\n${errors}")
else()
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the generator refused '${ENTRIES}' (exit ${result}):\n${errors}")
    endif()
    string(REPLACE "|" ";" entryList "${ENTRIES}")
    list(LENGTH entryList entryCount)
    math(EXPR expectedFiles "${entryCount} + 2")
    list(LENGTH written writtenCount)
    if(NOT writtenCount EQUAL expectedFiles OR NOT EXISTS "${WORK_DIR}/out/EmbeddedResources.h")
        message(FATAL_ERROR "expected ${expectedFiles} generated files, found: ${written}")
    endif()
endif()
