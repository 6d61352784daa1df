# Checks that the C and C++ sources are formatted as .clang-format says.
# Run as: cmake -DSOURCE_DIR=<tree> -DPROGRAMS=<program,...> -P style.cmake
#
# Formatting differs between clang-format releases, so the check runs only
# with the release the tree is formatted with (Debian 12's, 14); with any
# other, or none, it says that it skipped.
#
# It reads the project's own sources, never a build tree, whatever the build
# folder is called (debhelper's obj-<triplet>/, `-B b`): those hold CMake's
# own test sources and copies. In a git checkout they are the files git
# tracks; elsewhere (an unpacked source tarball) the C and C++ files of the
# top-level source folders below, leaving out any build tree inside them.
cmake_minimum_required(VERSION 3.25)
set(wanted_major 14)
# The programs' folders, one a program, and the shared ones.
string(REPLACE "," ";" programs "${PROGRAMS}")
set(source_folders bench common lab ${programs} tests)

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

# A git checkout of this tree tracks its top-level CMakeLists.txt; a tarball
# unpacked inside some other checkout, where git answers for files it does
# not track, is no checkout of it.
find_program(GIT git)
set(tracked "")
if(GIT)
    execute_process(
        COMMAND ${GIT} -c core.quotePath=false ls-files
        WORKING_DIRECTORY ${SOURCE_DIR}
        OUTPUT_VARIABLE tracked
        RESULT_VARIABLE git_status
        ERROR_QUIET)
    string(REPLACE "\n" ";" tracked "${tracked}")
    if(NOT git_status EQUAL 0 OR NOT "CMakeLists.txt" IN_LIST tracked)
        set(tracked "")
    endif()
endif()

if(tracked)
    set(files ${tracked})
    list(FILTER files INCLUDE REGEX "\\.(c|cpp|h)$")
    # Outside git only the source folders are read: a source file anywhere
    # else would go unchecked there.
    set(outside ${files})
    foreach(folder ${source_folders})
        list(FILTER outside EXCLUDE REGEX "^${folder}/")
    endforeach()
    if(outside)
        list(JOIN outside " " outside)
        message(FATAL_ERROR "Sources outside the folders style.cmake checks in a tarball: "
            "${outside}. Add their folders to source_folders in tests/style.cmake.")
    endif()
    set(checked "the files git tracks")
else()
    set(files "")
    foreach(folder ${source_folders})
        file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.c
             ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
        # A folder that holds a CMakeCache.txt is a build tree.
        file(GLOB_RECURSE caches RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/CMakeCache.txt)
        foreach(cache ${caches})
            get_filename_component(build_tree ${cache} DIRECTORY)
            list(FILTER found EXCLUDE REGEX "^${build_tree}/")
        endforeach()
        list(APPEND files ${found})
    endforeach()
    if(NOT files)
        message("style check skipped: ${SOURCE_DIR} is no git checkout, and its source folders"
                " hold no C or C++ file")
        return()
    endif()
    set(checked "the source folders: git lists no files here")
endif()
list(SORT files)

execute_process(
    COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status
    ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    message("${complaints}")
    # The fix names the files that differ, so that it works here, with or
    # without git.
    string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: [a-z]+: code should be clang-formatted"
           lines "${complaints}")
    set(unformatted "")
    foreach(line ${lines})
        string(REGEX REPLACE ":[0-9]+:[0-9]+: .*" "" file "${line}")
        list(APPEND unformatted ${file})
    endforeach()
    list(REMOVE_DUPLICATES unformatted)
    if(NOT unformatted)
        message(FATAL_ERROR "${CLANG_FORMAT} failed (${status}) on the files above")
    endif()
    list(JOIN unformatted " " unformatted)
    message(FATAL_ERROR "Not formatted as .clang-format says. Fix with:\n"
        "  cd ${SOURCE_DIR} && ${CLANG_FORMAT} -i ${unformatted}")
endif()
list(LENGTH files count)
message("style: ${count} files formatted as .clang-format says (${checked})")
