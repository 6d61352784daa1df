# The programs under abuse. Included from tests/CMakeLists.txt; the end of
# this file is also the memcheck runner, run with cmake -P.
#   reliability.*  interrupt storms, end of input, echo      (label reliability)
#   fuzz.*         bounded seeded fuzzing on a pipe          (labels fuzz, long)
#   memcheck.*     two programs' scenario tables under valgrind (labels memcheck, long)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_program_test(reliability)

  # The fuzzer starts the programs itself, on pipes: no terminal driver.
  # ROOTFIND_PROGRAMS: the programs' names, as C strings between commas.
  add_executable(fuzz_test fuzz_test.cpp)
  target_link_libraries(fuzz_test PRIVATE GTest::gtest_main rootfind_sanitizers)
  string(JOIN "\",\"" program_names ${ROOTFIND_PROGRAMS})
  target_compile_definitions(fuzz_test PRIVATE
    PROGRAMS_DIR="${ROOTFIND_PROGRAMS_DIR}"
    SUPPORT_DIR="${ROOTFIND_SUPPORT_DIR}"
    ROOTFIND_PROGRAMS="${program_names}")
  add_dependencies(fuzz_test fast_clock ${ROOTFIND_PROGRAMS})
  foreach(program ${ROOTFIND_PROGRAMS})
    add_test(NAME fuzz.${program}
      COMMAND fuzz_test --gtest_filter=Programs/Fuzz.EndsAsDescribed/${program})
    set_tests_properties(fuzz.${program} PROPERTIES LABELS "fuzz;long" TIMEOUT 300)
  endforeach()

  # Valgrind and the sanitizers do not mix: a program that carries one
  # (the sanitizer build's, or from the build's own flags) checks memory its
  # own way, and its memcheck tests skip.
  find_program(ROOTFIND_VALGRIND valgrind)
  # Each table runs in shards side by side: under valgrind a program
  # starts in about half a second.
  set(memcheck_tables "rootstep\;Table/*\;2" "rootloop\;Table/Rootloop.Session/rootloop_*:-*/rootloop_onefile_*\;3")
  foreach(entry ${memcheck_tables})
    list(GET entry 0 program)
    list(GET entry 1 filter)
    list(GET entry 2 shards)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      set(name memcheck.${program}.${shard})
      add_test(NAME ${name} COMMAND ${CMAKE_COMMAND}
        -DVALGRIND=${ROOTFIND_VALGRIND}
        -DPROGRAM=$<TARGET_FILE:${program}>
        -DTEST_BINARY=$<TARGET_FILE:${program}_test>
        -DFILTER=${filter}
        -DSHARD=${shard} -DSHARDS=${shards}
        -DLOG_DIR=${CMAKE_CURRENT_BINARY_DIR}/memcheck/${program}.${shard}
        -P ${CMAKE_CURRENT_LIST_FILE})
      set_tests_properties(${name} PROPERTIES LABELS "memcheck;long" TIMEOUT 600
                           SKIP_REGULAR_EXPRESSION "memcheck skipped")
    endforeach()
  endforeach()
  return()
endif()

# ---- memcheck runner (cmake -P) ----
# Runs one shard of a scenario table with every program under memcheck.
# Valgrind writes one log per program run, empty when it found nothing:
# any error or leak (definite, indirect or possible) makes it non-empty.
# A program with a sanitizer checks memory its own way.
file(STRINGS ${PROGRAM} sanitizer REGEX "__asan_init|__ubsan_handle_" LIMIT_COUNT 1)
if(sanitizer)
  message("memcheck skipped: ${PROGRAM} carries a sanitizer, which does not run under valgrind")
  return()
endif()
# A missing valgrind is the build machine's limit, not a fault of the
# programs: the table skips, and says what to install.
if(NOT VALGRIND)
  message("memcheck skipped: valgrind is not installed (apt-get install valgrind;"
    " scripts/prerequisites.sh does it with ROOTFIND_WITH_TESTS=1), then configure again")
  return()
endif()
# Debug information that valgrind cannot read (clang's DWARF 5, for
# valgrind 3.19) is the tool's limit: the table skips, with the reason. The
# test binary, built with the programs' compiler and flags, tells in a
# moment (a program on an empty input may wait for Ctrl+C).
execute_process(COMMAND ${VALGRIND} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${VALGRIND} --quiet --vgdb=no ${TEST_BINARY} --gtest_list_tests
                INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE complaints)
if(complaints MATCHES "[^\n]*(debug info|dwarf|DWARF|DW_FORM)[^\n]*")
  message("memcheck skipped: ${version} cannot read the debug information that this build's"
          " compiler and flags write (${CMAKE_MATCH_0}, in ${TEST_BINARY}); build with -gdwarf-4")
  return()
endif()
file(REMOVE_RECURSE ${LOG_DIR})
file(MAKE_DIRECTORY ${LOG_DIR})
# The logs go to the working folder: the driver splits ROOTFIND_WRAPPER at
# blanks, which LOG_DIR may hold.
set(ENV{ROOTFIND_WRAPPER} "${VALGRIND} --quiet --vgdb=no --leak-check=full --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible --log-file=%p.log")
set(ENV{GTEST_TOTAL_SHARDS} ${SHARDS})
set(ENV{GTEST_SHARD_INDEX} ${SHARD})
execute_process(COMMAND ${TEST_BINARY} --gtest_filter=${FILTER} RESULT_VARIABLE result
                WORKING_DIRECTORY ${LOG_DIR})
file(GLOB logs ${LOG_DIR}/*.log)
list(LENGTH logs runs)
if(runs EQUAL 0)
  message(FATAL_ERROR "no program ran under valgrind: no log in ${LOG_DIR}")
endif()
set(findings "")
foreach(log ${logs})
  file(READ ${log} text)
  if(NOT text STREQUAL "")
    string(APPEND findings "\n${log}:\n${text}")
  endif()
endforeach()
if(NOT findings STREQUAL "")
  message(FATAL_ERROR "memcheck found errors or leaks:${findings}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the scenarios failed under valgrind (${result})")
endif()
message(STATUS "memcheck: ${runs} program runs, no error, no leak")
