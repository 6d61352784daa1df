# Checks which files carry the address and undefined-behaviour sanitizers:
# in the sanitizer build the programs and the probe do; the preload
# libraries never do, since they get into programs built either way. Run as
#   cmake -DREADELF=<readelf> -DSANITIZE=ON|OFF -DPROGRAMS=<file,...>
#         -DPRELOADS=<file,...> -P sanitizers.cmake
# The sanitizers' runtime is found by its symbols (__asan_init, and the
# __ubsan_handle_ functions), linked in or imported.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${READELF}")
  message(FATAL_ERROR "readelf not found: install the Debian package binutils, then configure again")
endif()
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" PRELOADS "${PRELOADS}")

set(problems "")
function(check file wanted)
  execute_process(COMMAND ${READELF} --syms --wide ${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    string(APPEND problems "${file}: readelf ${rc}: ${stderr}\n")
  else()
    foreach(sanitizer "address:__asan_init" "undefined-behaviour:__ubsan_handle_")
      string(REPLACE ":" ";" sanitizer "${sanitizer}")
      list(GET sanitizer 0 what)
      list(GET sanitizer 1 symbol)
      string(FIND "${symbols}" " ${symbol}" at)
      if(wanted AND at LESS 0)
        string(APPEND problems "${file}: no ${what} sanitizer (${symbol})\n")
      elseif(NOT wanted AND at GREATER_EQUAL 0)
        string(APPEND problems "${file}: built with the ${what} sanitizer (${symbol})\n")
      endif()
    endforeach()
  endif()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

foreach(file ${PROGRAMS})
  check(${file} ${SANITIZE})
endforeach()
foreach(file ${PRELOADS})
  check(${file} OFF)
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
