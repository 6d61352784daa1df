# scripts/prerequisites.sh where packages are missing and nothing can
# install them (no root, no sudo): the hint it prints must be a command
# that works on a fresh machine, whose package lists are empty, so it
# updates them first. Run with `cmake -P`, given BASH, SOURCE_DIR and WORK.
# The machine is made from stubs on PATH: `id` says an ordinary user,
# apt-get is there (and must not run), nothing else is.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${BASH}")
  message("prerequisites check skipped: bash not found")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin)
file(WRITE ${WORK}/bin/id "#!/bin/sh\necho 1000\n")
file(WRITE ${WORK}/bin/apt-get "#!/bin/sh\necho \"apt-get ran: $*\" >&2\nexit 1\n")
file(CHMOD ${WORK}/bin/id ${WORK}/bin/apt-get PERMISSIONS OWNER_READ OWNER_EXECUTE OWNER_WRITE)
# test.sh exports ROOTFIND_WITH_TESTS, which would add the tests' packages.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ROOTFIND_WITH_TESTS
                        --unset=ROOTFIND_EXTRA_PACKAGES PATH=${WORK}/bin
                        ${BASH} -c "source '${SOURCE_DIR}/scripts/prerequisites.sh'"
                RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
string(CONCAT expected
  "Missing: g++ cmake make. Install them as root, then try again:\n"
  "  apt-get update && apt-get install --no-install-recommends g++ cmake make\n")
if(NOT rc EQUAL 1 OR NOT stdout STREQUAL "" OR NOT stderr STREQUAL expected)
  message(FATAL_ERROR "prerequisites.sh without root or sudo: status ${rc}, wrote\n"
                      "${stdout}${stderr}\nnot\n${expected}")
endif()
