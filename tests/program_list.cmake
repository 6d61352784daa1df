# Every program of ROOTFIND_PROGRAMS is wherever a program must be named:
# its scenario table, its row in the tables of the programs of README.md
# and DESIGN.md, and the Debian package's description. Each gap fails,
# saying what to add and where.
#
# Run with `cmake -P`, given -DPROGRAMS=<name,...>, -DSOURCE_DIR, -DTABLES
# (<program>:<file>,... the scenario table that runs each program's
# sessions, as tests/CMakeLists.txt registers them) and -DCPACK_CONFIG
# (the build's CPackConfig.cmake).

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" TABLES "${TABLES}")
set(problems "")

# The scenario tables.
foreach(program ${PROGRAMS})
  set(table "")
  foreach(entry ${TABLES})
    if(entry MATCHES "^${program}:(.*)$")
      set(table ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(table STREQUAL "")
    string(APPEND problems
           "${program} has no scenario table: write tests/${program}_test.cpp (as"
           " tests/rootstep_test.cpp is written) and add `add_program_test(${program})` to"
           " tests/CMakeLists.txt, or run its sessions from another program's table with"
           " that call's LABEL\n")
  endif()
endforeach()

# The tables of the programs: a table whose head's first cell is
# "Program", a row for each program, `name` in its first cell.
foreach(doc README.md DESIGN.md)
  file(STRINGS ${SOURCE_DIR}/${doc} lines ENCODING UTF-8)
  set(number 0)
  set(in_table FALSE)
  set(tables 0)
  set(rows "")
  set(table_line 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^\\| *Program *\\|")
      set(in_table TRUE)
      math(EXPR tables "${tables} + 1")
      set(table_line ${number})
    elseif(in_table AND line MATCHES "^\\|")
      if(line MATCHES "^\\| *`([^`]+)` *\\|")
        set(name ${CMAKE_MATCH_1})
        list(APPEND rows ${name})
        if(NOT name IN_LIST PROGRAMS)
          string(APPEND problems "${doc}:${number}: a row for `${name}`, which is not in"
                                 " ROOTFIND_PROGRAMS (CMakeLists.txt): remove it\n")
        endif()
      endif()
    else()
      if(in_table)
        foreach(program ${PROGRAMS})
          if(NOT program IN_LIST rows)
            string(APPEND problems "${doc}:${table_line}: the table of the programs has no row"
                                   " for `${program}`: add one, its name in the first cell\n")
          endif()
        endforeach()
      endif()
      set(in_table FALSE)
      set(rows "")
    endif()
  endforeach()
  if(tables EQUAL 0)
    string(APPEND problems "${doc}: no table of the programs (a head `| Program | ...`)\n")
  endif()
endforeach()

# The package's description names each program, and counts them right
# where it counts them.
include(${CPACK_CONFIG})
set(description "${CPACK_PACKAGE_DESCRIPTION}")
foreach(program ${PROGRAMS})
  if(NOT description MATCHES "(^|[^a-z_])${program}([^a-z_]|$)")
    string(APPEND problems "The package description (CPACK_PACKAGE_DESCRIPTION in"
                           " packaging/CMakeLists.txt) does not name ${program}: add it\n")
  endif()
endforeach()
set(counts one two three four five six seven eight nine ten eleven twelve)
string(TOLOWER "${description}" lower)
foreach(count ${counts})
  if(lower MATCHES "(^|[^a-z])${count} [a-z ]*programs")
    list(FIND counts ${count} index)
    list(LENGTH PROGRAMS length)
    math(EXPR index "${index} + 1")
    if(NOT index EQUAL length)
      string(APPEND problems "The package description (CPACK_PACKAGE_DESCRIPTION in"
                             " packaging/CMakeLists.txt) counts ${count} programs, and"
                             " ROOTFIND_PROGRAMS has ${length}: say how many it has\n")
    endif()
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "The programs of ROOTFIND_PROGRAMS (CMakeLists.txt) and the places"
                      " that name them disagree:\n${problems}")
endif()
