# Checks which files carry the address and undefined-behaviour sanitizers.
# The programs and the probe are built alike: in the sanitizer build they
# carry both, elsewhere whatever the build's own flags gave them (a
# packager's CFLAGS may ask for one), but all the same. The preload
# libraries never carry one, nor need a sanitizer's runtime, since they get
# into programs built either way. Run as
#   cmake -DREADELF=<readelf> -DSANITIZE=ON|OFF -DPROGRAMS=<file,...>
#         -DPRELOADS=<file,...> -P sanitizers.cmake
# A sanitizer is found by its runtime's symbols (__asan_init, and the
# __ubsan_handle_ functions), linked in or imported, or by its runtime
# library among the needed ones.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${READELF}")
  message(FATAL_ERROR "readelf not found: install the Debian package binutils, then configure again")
endif()
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" PRELOADS "${PRELOADS}")

set(problems "")
# The sanitizers `file` carries, as a list, in the variable named by `out`.
function(sanitizers out file)
  execute_process(COMMAND ${READELF} --syms --dynamic --wide ${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE elf ERROR_VARIABLE stderr)
  set(found "")
  if(NOT rc EQUAL 0)
    string(APPEND problems "${file}: readelf ${rc}: ${stderr}\n")
  else()
    foreach(sanitizer "address:__asan_init:libasan" "undefined-behaviour:__ubsan_handle_:libubsan")
      string(REPLACE ":" ";" sanitizer "${sanitizer}")
      list(GET sanitizer 0 what)
      list(GET sanitizer 1 symbol)
      list(GET sanitizer 2 library)
      string(FIND "${elf}" " ${symbol}" at)
      string(FIND "${elf}" "Shared library: [${library}." needed)
      if(at GREATER_EQUAL 0 OR needed GREATER_EQUAL 0)
        list(APPEND found ${what})
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

if(SANITIZE)
  set(expected address undefined-behaviour)
  set(source "the sanitizer build")
else()
  list(GET PROGRAMS 0 source)
  sanitizers(expected ${source})
endif()
foreach(file ${PROGRAMS})
  sanitizers(found ${file})
  if(NOT "${found}" STREQUAL "${expected}")
    string(APPEND problems "${file}: sanitizers [${found}], not [${expected}] as in ${source}\n")
  endif()
endforeach()
foreach(file ${PRELOADS})
  sanitizers(found ${file})
  if(found)
    string(APPEND problems "${file}: built with the sanitizers [${found}]\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
string(REPLACE ";" " and " expected "${expected}")
if(NOT expected)
  set(expected "no")
endif()
message(STATUS "programs and probe: ${expected} sanitizer; preload libraries: none")
