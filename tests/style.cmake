# Checks that the C and C++ sources are formatted as .clang-format says.
# Run as: cmake -DSOURCE_DIR=<tree> -P style.cmake
#
# Formatting differs between clang-format releases, so the check runs only
# with the release the tree is formatted with (Debian 12's, 14); with any
# other, or none, it says that it skipped.
cmake_minimum_required(VERSION 3.25)
set(wanted_major 14)

find_program(CLANG_FORMAT NAMES clang-format-${wanted_major} clang-format)
if(NOT CLANG_FORMAT)
    message("style check skipped: clang-format not found (apt-get install clang-format)")
    return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "version ${wanted_major}\\.")
    string(STRIP "${version}" version)
    message("style check skipped: ${version} is not clang-format ${wanted_major}")
    return()
endif()

# The tracked files in a checkout; in an unpacked source tarball, every
# source file outside build trees.
execute_process(
    COMMAND git ls-files -- "*.c" "*.cpp" "*.h"
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE tracked
    RESULT_VARIABLE git_status
    ERROR_QUIET)
if(git_status EQUAL 0 AND tracked)
    string(REPLACE "\n" ";" files "${tracked}")
    list(FILTER files EXCLUDE REGEX "^$")
else()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
        ${SOURCE_DIR}/*.c ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
    list(FILTER files EXCLUDE REGEX "^(build[^/]*|_CPack_Packages)/")
endif()

execute_process(
    COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status
    ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    message("${complaints}")
    message(FATAL_ERROR "Not formatted as .clang-format says. Fix with:\n"
        "  clang-format -i $(git ls-files '*.c' '*.cpp' '*.h')")
endif()
list(LENGTH files count)
message("style: ${count} files formatted as .clang-format says")
