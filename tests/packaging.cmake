# Installing and packaging, tested from outside: the installed tree and
# its guides' links, the manual pages, the Debian package, and the
# installed programs at work.
#
# Included from tests/CMakeLists.txt, this file registers the tests. Run
# with `cmake -P` (as those tests do), it is the script that checks one
# thing, chosen by -DSTEP=<step>: install, install_dirs, flag_rows,
# fortify, pie, hardening, manual_pages, deb, lintian, reproducible,
# source or configure_without_gtest.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(packaging_work ${CMAKE_BINARY_DIR}/packaging-test)
  string(REPLACE ";" "," programs "${ROOTFIND_PROGRAMS}")
  string(REPLACE ";" "," guides "${ROOTFIND_GUIDES}")

  find_program(ROOTFIND_GROFF groff)
  find_program(ROOTFIND_LEXGROG lexgrog)
  find_program(ROOTFIND_DPKG_DEB dpkg-deb)
  set(script ${CMAKE_COMMAND} -DPROGRAMS=${programs} -DGUIDES=${guides} -DGZIP=${ROOTFIND_GZIP}
             -DVERSION=${PROJECT_VERSION})

  # One short session on each installed program; the bin folder to use comes
  # in ROOTFIND_PROGRAMS_DIR.
  add_executable(installed_test installed_test.cpp)
  target_link_libraries(installed_test PRIVATE ptydriver GTest::gtest_main)
  # ROOTFIND_PROGRAMS: the programs' names, as C strings between commas.
  string(JOIN "\",\"" program_names ${ROOTFIND_PROGRAMS})
  target_compile_definitions(installed_test PRIVATE ROOTFIND_PROGRAMS="${program_names}")
  add_dependencies(installed_test fast_clock)
  # Kept out of the programs' folder, which it does not test.
  set_target_properties(installed_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  # Installed as a packager does, into a staging folder (DESTDIR) at the
  # places this build was configured with.
  set(installed ${packaging_work}/install)
  set(dirs -DBIN_DIR=${CMAKE_INSTALL_FULL_BINDIR} -DDOC_DIR=${CMAKE_INSTALL_FULL_DOCDIR}
           -DMAN_DIR=${CMAKE_INSTALL_FULL_MANDIR})
  add_test(NAME packaging.install
           COMMAND ${script} -DSTEP=install -DBUILD_DIR=${CMAKE_BINARY_DIR} -DDESTDIR=${installed}
                   ${dirs} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.install PROPERTIES FIXTURES_SETUP rootfind_installed)

  add_test(NAME packaging.installed_programs COMMAND installed_test)
  set_tests_properties(packaging.installed_programs PROPERTIES
    FIXTURES_REQUIRED rootfind_installed
    ENVIRONMENT ROOTFIND_PROGRAMS_DIR=${installed}${CMAKE_INSTALL_FULL_BINDIR})

  # The tests that configure a CMake project of their own (label
  # configure) do so with this build's generator and compilers.
  set(own_project -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DGENERATOR=${CMAKE_GENERATOR}
                  -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DC_COMPILER=${CMAKE_C_COMPILER}
                  -DCXX_COMPILER=${CMAKE_CXX_COMPILER})

  # The install places as packagers set them: a tree of its own, built
  # once (two jobs) and configured again for each row of a table.
  add_test(NAME packaging.install_dirs
           COMMAND ${script} -DSTEP=install_dirs ${own_project} -DWORK=${packaging_work}/install-dirs
                   -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.install_dirs PROPERTIES
    LABELS "packaging;configure" TIMEOUT 300 PROCESSORS 2)

  # The _FORTIFY_SOURCE level of this build, as glibc's headers take it from
  # the flags: a probe built as the programs are writes it into its file.
  add_executable(fortify_level support/fortify_level.cpp)
  target_link_libraries(fortify_level PRIVATE rootfind_sanitizers)
  set(fortify_probe -DFORTIFY_PROBE=$<TARGET_FILE:fortify_level>)

  # How the installed programs are built: readelf reads it off the files,
  # and the probe tells how fortified the build is, which must be what
  # the configure found (ROOTFIND_FORTIFIED). Position-independent where
  # the project asks for it (ROOTFIND_PIE).
  if(ROOTFIND_HARDENING)
    find_program(ROOTFIND_READELF readelf)
    add_test(NAME packaging.hardening
             COMMAND ${script} -DSTEP=hardening -DPROGRAMS_DIR=${installed}${CMAKE_INSTALL_FULL_BINDIR}
                     -DREADELF=${ROOTFIND_READELF} -DFORTIFIED=${ROOTFIND_FORTIFIED}
                     -DPIE=${ROOTFIND_PIE} ${fortify_probe} -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(packaging.hardening PROPERTIES
      FIXTURES_REQUIRED rootfind_installed LABELS packaging TIMEOUT 120)
  endif()

  # What the hardening adds to a packager's flags, row by row: one project
  # with a folder for each row of two tables, configured once, whose
  # compile and link commands CMake lists (compile_commands.json, and its
  # file API for the link). The project's hardening is that of
  # cmake/BuildFlags.cmake, called in each folder with the row's flags.
  set(flag_rows ${packaging_work}/flag-rows)
  add_test(NAME packaging.flag_rows
           COMMAND ${script} -DSTEP=flag_rows ${own_project} -DWORK=${flag_rows}
                   -P ${CMAKE_CURRENT_LIST_FILE})
  add_test(NAME packaging.fortify_when_optimised
           COMMAND ${script} -DSTEP=fortify -DWORK=${flag_rows} -P ${CMAKE_CURRENT_LIST_FILE})
  add_test(NAME packaging.pie_unless_turned_off
           COMMAND ${script} -DSTEP=pie -DWORK=${flag_rows} -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.flag_rows PROPERTIES FIXTURES_SETUP rootfind_flag_rows)
  set_tests_properties(packaging.fortify_when_optimised packaging.pie_unless_turned_off
                       PROPERTIES FIXTURES_REQUIRED rootfind_flag_rows)
  set_tests_properties(packaging.flag_rows packaging.fortify_when_optimised
                       packaging.pie_unless_turned_off
                       PROPERTIES LABELS "packaging;configure" TIMEOUT 120)

  add_test(NAME packaging.manual_pages
           COMMAND ${script} -DSTEP=manual_pages -DMAN_DIR=${ROOTFIND_MAN_DIR}
                   -DGROFF=${ROOTFIND_GROFF} -DLEXGROG=${ROOTFIND_LEXGROG}
                   -P ${CMAKE_CURRENT_LIST_FILE})

  # The package is made with a fixed SOURCE_DATE_EPOCH (the date of the
  # changelog's entry), as a reproducible build is.
  set(deb_environment SOURCE_DATE_EPOCH=1797926400 TZ=UTC)
  add_test(NAME packaging.deb
           COMMAND ${script} -DSTEP=deb -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DWORK=${packaging_work}/deb -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DDPKG_DEB=${ROOTFIND_DPKG_DEB} -DBIN_DIR=${CMAKE_INSTALL_BINDIR}
                   -DMAN_DIR=${CMAKE_INSTALL_MANDIR}
                   -DCHANGELOG=${PROJECT_SOURCE_DIR}/packaging/changelog
                   -DINSTALLED_TEST=$<TARGET_FILE:installed_test>
                   -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.deb PROPERTIES
    FIXTURES_SETUP rootfind_deb ENVIRONMENT "${deb_environment}")

  # Debian's own checks of the package, when lintian is installed.
  find_program(ROOTFIND_LINTIAN lintian)
  add_test(NAME packaging.lintian
           COMMAND ${script} -DSTEP=lintian -DDEBS=${packaging_work}/deb
                   -DWORK=${packaging_work}/lintian -DLINTIAN=${ROOTFIND_LINTIAN}
                   -DHARDENING=${ROOTFIND_HARDENING} -DPIE=${ROOTFIND_PIE} ${fortify_probe}
                   -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.lintian PROPERTIES
    FIXTURES_REQUIRED rootfind_deb SKIP_REGULAR_EXPRESSION "lintian check skipped")

  # A second package from the same build and the same SOURCE_DATE_EPOCH
  # must be the same, byte for byte.
  add_test(NAME packaging.reproducible
           COMMAND ${script} -DSTEP=reproducible -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DFIRST=${packaging_work}/deb -DWORK=${packaging_work}/deb-again
                   -DCPACK=${CMAKE_CPACK_COMMAND} -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.reproducible PROPERTIES
    FIXTURES_REQUIRED rootfind_deb ENVIRONMENT "${deb_environment}")

  # The source tarball holds the tracked files and nothing else.
  find_package(Git QUIET)
  add_test(NAME packaging.source
           COMMAND ${script} -DSTEP=source -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK=${packaging_work}/source
                   -DCPACK=${CMAKE_CPACK_COMMAND} -DGIT=${GIT_EXECUTABLE}
                   -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.source PROPERTIES
    SKIP_REGULAR_EXPRESSION "source package check skipped")

  # A packager's configure on a machine without GoogleTest.
  add_test(NAME packaging.configure_without_gtest
           COMMAND ${script} -DSTEP=configure_without_gtest ${own_project}
                   -DWORK=${packaging_work}/configure -P ${CMAKE_CURRENT_LIST_FILE})

  set_tests_properties(packaging.install packaging.installed_programs packaging.manual_pages
                       packaging.deb packaging.lintian packaging.reproducible
                       packaging.source
                       PROPERTIES LABELS packaging TIMEOUT 120)
  set_tests_properties(packaging.configure_without_gtest
                       PROPERTIES LABELS "packaging;configure" TIMEOUT 120)
  return()
endif()

# ---- Script mode ----------------------------------------------------------

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" GUIDES "${GUIDES}")
set(package rootfind)

function(need tool package_name)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} not found: install the Debian package ${package_name}"
                        " (scripts/prerequisites.sh does with ROOTFIND_WITH_TESTS=1), then"
                        " configure again")
  endif()
endfunction()

# Runs a command; stops with its output unless it succeeds. The standard
# output is left in the variable named by `out`.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${shown}: ${rc}\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# row_fields(row var...): the fields of a table row, "a|b|...", in the
# variables named, in order.
function(row_fields row)
  string(REPLACE "|" ";" fields "${row}")
  set(index 0)
  foreach(var ${ARGN})
    list(GET fields ${index} value)
    set(${var} "${value}" PARENT_SCOPE)
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# Every file the installation holds, relative to the root it was staged
# in, with the programs in `bin`, the manual pages in `man` and the rest in
# `doc`: the guides at their places, a Markdown file compressed, the lab's
# sources as they are. The Debian package's LICENSE is a link to copyright.
function(expected_files out bin doc man)
  set(files ${doc}/changelog.gz ${doc}/copyright ${doc}/LICENSE)
  foreach(guide ${GUIDES})
    if(guide MATCHES "\\.md$")
      string(APPEND guide .gz)
    endif()
    list(APPEND files ${doc}/${guide})
  endforeach()
  foreach(program ${PROGRAMS})
    list(APPEND files ${bin}/${program} ${man}/man1/${program}.1.gz
                      ${man}/ru/man1/${program}.1.gz)
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The text of an installed document, a compressed one read through gzip.
function(document_text out path)
  if(path MATCHES "\\.gz$")
    run(text ${GZIP} -dc ${path})
  else()
    file(READ ${path} text)
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The headings of a Markdown text as links name them (#the-flags): lower
# case, ASCII punctuation dropped, each blank a hyphen.
function(heading_anchors out text)
  string(REGEX REPLACE "[][;]" "" text "${text}")
  string(REGEX MATCHALL "(^|\n)#+ [^\n]*" headings "${text}")
  set(anchors "")
  foreach(heading ${headings})
    string(REGEX REPLACE "^\n?#+ " "" anchor "${heading}")
    string(TOLOWER "${anchor}" anchor)
    string(REGEX REPLACE "[!-,./:-@[-^`{-~]" "" anchor "${anchor}")
    string(REPLACE " " "-" anchor "${anchor}")
    list(APPEND anchors "${anchor}")
  endforeach()
  set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

# Every link of the guides installed in `root`/`doc` leads to a file
# installed there (a Markdown file as its compressed copy, as Debian keeps
# documents: a reader opens BUILDING.md.gz for BUILDING.md), inside that
# folder, and a #fragment to a heading of its file. Links with a scheme
# (https:) lead out and are not followed.
function(check_links root doc)
  set(problems "")
  foreach(guide ${GUIDES})
    if(NOT guide MATCHES "\\.md$")
      continue()
    endif()
    document_text(text ${root}/${doc}/${guide}.gz)
    get_filename_component(folder ${guide} DIRECTORY)
    # Brackets made angles first: a CMake list does not split inside [].
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REGEX MATCHALL ">\\([^ ;()<>]+\\)" links "${text}")
    foreach(link ${links})
      string(REGEX REPLACE "^>\\(|\\)$" "" link "${link}")
      if(link MATCHES "^[a-z]+:")
        continue()
      endif()
      set(path "${link}")
      set(fragment "")
      string(FIND "${link}" "#" hash)
      if(hash GREATER_EQUAL 0)
        string(SUBSTRING "${link}" 0 ${hash} path)
        math(EXPR hash "${hash} + 1")
        string(SUBSTRING "${link}" ${hash} -1 fragment)
      endif()
      if(path STREQUAL "")
        set(target ${guide})
      else()
        cmake_path(SET target NORMALIZE "${folder}/${path}")
      endif()
      set(file ${root}/${doc}/${target})
      if(NOT EXISTS ${file} AND EXISTS ${file}.gz)
        set(file ${file}.gz)
      endif()
      if(target MATCHES "^\\.\\./" OR NOT EXISTS ${file} OR IS_DIRECTORY ${file})
        string(APPEND problems "${doc}/${guide}: a link to ${link}, which is not installed\n")
        continue()
      endif()
      if(NOT fragment STREQUAL "")
        document_text(target_text ${file})
        heading_anchors(anchors "${target_text}")
        if(NOT fragment IN_LIST anchors)
          string(APPEND problems "${doc}/${guide}: a link to ${link}, no such heading in ${target}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "links that lead nowhere in ${root}:\n${problems}")
  endif()
endfunction()

# Installs the build tree `build` into the staging folder `root` (DESTDIR)
# and checks that it holds the expected files, the programs and the licence
# among them, and nothing else. The places are absolute, as
# CMAKE_INSTALL_FULL_<dir> gives them.
function(check_install build root bin doc man)
  file(REMOVE_RECURSE ${root})
  run(ignored ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${build})
  file(GLOB_RECURSE installed RELATIVE ${root} ${root}/*)
  list(SORT installed)
  foreach(dir bin doc man)
    string(REGEX REPLACE "^/+" "" ${dir} "${${dir}}")
  endforeach()
  expected_files(expected ${bin} ${doc} ${man})
  compare_lists("files installed in ${root} from ${build}" "${expected}" "${installed}")
  check_links(${root} ${doc})
  # A link, as a page that serves a second name: to a file beside it.
  foreach(path ${installed})
    if(IS_SYMLINK ${root}/${path})
      file(READ_SYMLINK ${root}/${path} target)
      get_filename_component(folder ${path} DIRECTORY)
      if(target MATCHES "/" OR NOT "${folder}/${target}" IN_LIST installed)
        message(FATAL_ERROR "${root}/${path}: a link to ${target}, no file installed beside it")
      endif()
    endif()
  endforeach()
  foreach(program ${PROGRAMS})
    file(READ ${root}/${bin}/${program} head LIMIT 4 HEX)
    if(NOT head STREQUAL "7f454c46")
      message(FATAL_ERROR "${root}/${bin}/${program} is no program")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${LICENSE} ${root}/${doc}/LICENSE
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${root}/${doc}/LICENSE is not ${LICENSE}")
  endif()
endfunction()

# Makes the Debian package in a fresh folder `work`; the path of the one
# package file goes to the variable named by `out`.
function(make_deb out work)
  file(REMOVE_RECURSE ${work})
  run(ignored ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${work})
  file(GLOB debs ${work}/*.deb)
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} packages in ${work}: [${debs}]")
  endif()
  set(${out} ${debs} PARENT_SCOPE)
endfunction()

function(compare_lists what expected actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    set(missing ${expected})
    set(extra ${actual})
    if(actual)
      list(REMOVE_ITEM missing ${actual})
    endif()
    if(expected)
      list(REMOVE_ITEM extra ${expected})
    endif()
    message(FATAL_ERROR "${what}: missing [${missing}], not expected [${extra}]")
  endif()
endfunction()

# fortify_level(<var>): the _FORTIFY_SOURCE level of the build, as the
# probe FORTIFY_PROBE holds it.
function(fortify_level var)
  file(STRINGS ${FORTIFY_PROBE} lines REGEX "rootfind fortify level [0-9]+")
  if(NOT lines MATCHES "rootfind fortify level ([0-9]+)")
    message(FATAL_ERROR "${FORTIFY_PROBE} holds no fortify level")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The configure of a project of the tests' own, with this build's
# generator and compilers.
set(configure_own ${CMAKE_COMMAND} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
                  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})

# flag_rows(<table> <var>): the rows of a table of the hardening's flags, as
# "build type|CFLAGS and CXXFLAGS|CPPFLAGS|LDFLAGS|expected...".
function(flag_rows table var)
  if(table STREQUAL "fortify")
    # Each row: build type | CFLAGS and CXXFLAGS | CPPFLAGS (read by the
    # first configure) | the _FORTIFY_SOURCE options a C and a C++ source
    # are compiled with, in order. The compiler tells whether the flags
    # optimise; type None has the flags alone. A definition or
    # undefinition of the packager's own, in any form, is the only one;
    # CMake reads no CPPFLAGS, but its _FORTIFY_SOURCE options are passed
    # on where the flags have none.
    set(rows
      "None|||"
      "None|-g -O2||-D_FORTIFY_SOURCE=2"  # dpkg-buildflags' CXXFLAGS, CPPFLAGS left out
      "None|-g -O2 -D_FORTIFY_SOURCE=2|-D_FORTIFY_SOURCE=2|-D_FORTIFY_SOURCE=2"  # as debhelper
      "None|-O2 -O0||"
      "None|-Og||-D_FORTIFY_SOURCE=2"
      "Debug|||"
      "Debug|-O1||-D_FORTIFY_SOURCE=2"
      "RelWithDebInfo|-O0||-D_FORTIFY_SOURCE=2"  # the type's -O2 comes after
      "MinSizeRel|||-D_FORTIFY_SOURCE=2"
      "Release|-U_FORTIFY_SOURCE||-U_FORTIFY_SOURCE"
      "Release|-D_FORTIFY_SOURCE||-D_FORTIFY_SOURCE"
      "RelWithDebInfo|-O2 -Wp,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS||-Wp,-D_FORTIFY_SOURCE=3"  # Fedora
      "Release|-Wp,-U_FORTIFY_SOURCE||-Wp,-U_FORTIFY_SOURCE"
      "Release|-D_FORTIFY_SOURCE=3 -U_FORTIFY_SOURCE||-D_FORTIFY_SOURCE=3 -U_FORTIFY_SOURCE"
      "Release||-D_FORTIFY_SOURCE=3|-D_FORTIFY_SOURCE=3"
      "Release||-I/usr/local/include -Wp,-U_FORTIFY_SOURCE|-Wp,-U_FORTIFY_SOURCE"
      "Release||-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3|-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3"
      "Release|-Wp,-D_FORTIFY_SOURCE=1|-D_FORTIFY_SOURCE=3|-Wp,-D_FORTIFY_SOURCE=1")
    set(full "")
    foreach(row ${rows})
      row_fields("${row}" type flags cppflags expected)
      list(APPEND full "${type}|${flags}|${cppflags}||${expected}")
    endforeach()
  else()
    # Each row: CFLAGS and CXXFLAGS | LDFLAGS | the PIE options a C and a
    # C++ source are compiled with, in order | those of the link. CMake
    # puts its -fPIE and -pie after the packager's flags, so the project
    # asks for them only where those flags leave PIE on: the last of their
    # options that say, at compile and at link, decides.
    set(rows
      "||-fPIE|-pie"
      "-fno-PIE|-no-pie|-fno-PIE|-no-pie"
      "|-no-pie||-no-pie"
      "-fno-pie||-fno-pie|"
      "-fno-PIC -fPIE||-fno-PIC -fPIE -fPIE|-pie"
      "-fPIE -fno-pic||-fPIE -fno-pic|"
      "-fPIC|-pie|-fPIC -fPIE|-pie -pie"
      "|-no-pie -pie|-fPIE|-no-pie -pie -pie"
      "|-Wl,-z,lazy|-fPIE|-pie")
    set(full "")
    foreach(row ${rows})
      row_fields("${row}" flags ldflags compile link)
      list(APPEND full "None|${flags}||${ldflags}|${compile}|${link}")
    endforeach()
  endif()
  set(${var} ${full} PARENT_SCOPE)
endfunction()

# The compile commands of the rows' project, as CMake lists them.
function(read_compiles var)
  file(READ ${WORK}/build/compile_commands.json commands)
  set(${var} "${commands}" PARENT_SCOPE)
endfunction()

# compile_options(<var> <commands> <file> <regex>): the options of the
# command that compiles <file> (relative to the rows' sources) that match
# <regex>, in order; "(not compiled)" if no command compiles it.
function(compile_options var commands file regex)
  set(found "(not compiled)")
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON path GET "${commands}" ${i} file)
    if(path STREQUAL "${WORK}/source/${file}")
      string(JSON command GET "${commands}" ${i} command)
      separate_arguments(found UNIX_COMMAND "${command}")
      list(FILTER found INCLUDE REGEX "^(${regex})$")
    endif()
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "install")
  # A fresh folder, so that nothing left from an earlier run can pass for
  # an installed file.
  check_install(${BUILD_DIR} ${DESTDIR} ${BIN_DIR} ${DOC_DIR} ${MAN_DIR})

elseif(STEP STREQUAL "install_dirs")
  # Each row: the packager's settings | the places of the programs, the
  # documents and the manual pages, as they end up. The defaults follow
  # CMAKE_INSTALL_PREFIX and CMAKE_INSTALL_DATAROOTDIR; a place of the
  # packager's own holds, relative or absolute.
  set(rows
    "|/usr/local/bin|/usr/local/share/doc/rootfind|/usr/local/share/man"
    "-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_DOCDIR=share/doc/rootfind-1.0.0 -DCMAKE_INSTALL_MANDIR=man|/usr/bin|/usr/share/doc/rootfind-1.0.0|/usr/man"
    "-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATAROOTDIR=share/games|/usr/games|/usr/share/games/doc/rootfind|/usr/share/games/man"
    "-DCMAKE_INSTALL_PREFIX=/opt/rootfind -DCMAKE_INSTALL_DOCDIR=/usr/share/doc/rootfind|/opt/rootfind/bin|/usr/share/doc/rootfind|/opt/rootfind/share/man")
  set(LICENSE ${SOURCE_DIR}/LICENSE)
  set(build ${WORK}/build)
  file(REMOVE_RECURSE ${WORK})
  run(ignored ${configure_own} -S ${SOURCE_DIR} -B ${build} -DBUILD_TESTING=OFF
      -DCMAKE_BUILD_TYPE=Debug)
  run(ignored ${CMAKE_COMMAND} --build ${build} -j 2)
  set(row_number 0)
  foreach(row ${rows})
    row_fields("${row}" settings bin doc man)
    separate_arguments(settings UNIX_COMMAND "${settings}")
    # The last row's settings go; GNUInstallDirs sets its defaults afresh.
    run(ignored ${CMAKE_COMMAND} -U "CMAKE_INSTALL_*" ${settings} ${build})
    run(ignored ${CMAKE_COMMAND} --build ${build} -j 2)
    math(EXPR row_number "${row_number} + 1")
    check_install(${build} ${WORK}/root-${row_number} ${bin} ${doc} ${man})
  endforeach()

elseif(STEP STREQUAL "hardening")
  # Position-independent (unless the packager's flags turned PIE off),
  # full RELRO (relocations read-only, bound at start), the stack
  # protector; and fortified as the configure found. Whether the build is
  # fortified is read off the probe, not off the checked calls
  # (__printf_chk and the like) in each program: the optimiser may leave a
  # program none (clang's LTO does), fortified or not.
  need(READELF binutils)
  set(problems "")
  foreach(program ${PROGRAMS})
    set(file ${PROGRAMS_DIR}/${program})
    run(elf ${READELF} --file-header --program-headers --dynamic --dyn-syms --wide ${file})
    if(PIE AND (NOT elf MATCHES "Type: +DYN " OR NOT elf MATCHES "\\(FLAGS_1\\) +Flags:[^\n]* PIE"))
      string(APPEND problems "${file}: not a position-independent executable\n")
    endif()
    if(NOT elf MATCHES "\n +GNU_RELRO ")
      string(APPEND problems "${file}: no GNU_RELRO segment\n")
    endif()
    if(NOT elf MATCHES "\\(FLAGS\\) +[^\n]*BIND_NOW")
      string(APPEND problems "${file}: no BIND_NOW\n")
    endif()
    if(NOT elf MATCHES " UND __stack_chk_fail@")
      string(APPEND problems "${file}: no stack protector (__stack_chk_fail)\n")
    endif()
  endforeach()
  fortify_level(level)
  if(FORTIFIED AND level EQUAL 0)
    string(APPEND problems "The configure found the build fortified, but ${FORTIFY_PROBE},"
                           " built as the programs are, has _FORTIFY_SOURCE level 0\n")
  elseif(NOT FORTIFIED AND level GREATER 0)
    string(APPEND problems "The configure found the build not fortified, but ${FORTIFY_PROBE},"
                           " built as the programs are, has _FORTIFY_SOURCE level ${level}\n")
  endif()
  if(problems)
    message(FATAL_ERROR "${problems}")
  endif()

elseif(STEP STREQUAL "flag_rows")
  # A folder for each row of both tables, with a C and a C++ source and an
  # executable of them. The top folder builds nothing and is not hardened.
  file(REMOVE_RECURSE ${WORK})
  set(source ${WORK}/source)
  set(build ${WORK}/build)
  set(folders "")
  foreach(table fortify pie)
    flag_rows(${table} rows)
    set(row_number 0)
    foreach(row ${rows})
      math(EXPR row_number "${row_number} + 1")
      set(folder ${table}-${row_number})
      row_fields("${row}" type flags cppflags ldflags)
      file(WRITE ${source}/${folder}/probe.c "int probe(void) { return 0; }\n")
      file(WRITE ${source}/${folder}/probe.cpp "int main() { return 0; }\n")
      file(WRITE ${source}/${folder}/CMakeLists.txt
           "set(CMAKE_BUILD_TYPE [==[${type}]==])\n"
           "set(CMAKE_C_FLAGS [==[${flags}]==])\n"
           "set(CMAKE_CXX_FLAGS [==[${flags}]==])\n"
           "set(CMAKE_EXE_LINKER_FLAGS [==[${ldflags}]==])\n"
           "rootfind_cppflags_fortify(ROOTFIND_CPPFLAGS_FORTIFY [==[${cppflags}]==])\n"
           "rootfind_harden()\n"
           "add_executable(${folder} probe.c probe.cpp)\n")
      list(APPEND folders ${folder})
    endforeach()
  endforeach()
  list(JOIN folders " " folders)
  file(WRITE ${source}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(flag_rows C CXX)\n"
       "include([==[${SOURCE_DIR}/cmake/BuildFlags.cmake]==])\n"
       "foreach(folder ${folders})\n"
       "  add_subdirectory(\${folder})\n"
       "endforeach()\n")
  # The link commands come from CMake's file API, asked before the
  # configure. The rows say all the flags: none come from the environment
  # (a packager's build exports its own).
  file(WRITE ${build}/.cmake/api/v1/query/codemodel-v2 "")
  run(ignored ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS
      --unset=LDFLAGS ${configure_own} -S ${source} -B ${build} -DROOTFIND_HARDENING=OFF
      -DCMAKE_BUILD_TYPE=None -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)

elseif(STEP STREQUAL "fortify")
  # The _FORTIFY_SOURCE options of each row's C and C++ compile, in order.
  flag_rows(fortify rows)
  read_compiles(commands)
  set(problems "")
  set(row_number 0)
  foreach(row ${rows})
    math(EXPR row_number "${row_number} + 1")
    row_fields("${row}" type flags cppflags ldflags expected)
    separate_arguments(expected UNIX_COMMAND "${expected}")
    foreach(source probe.c probe.cpp)
      compile_options(got "${commands}" fortify-${row_number}/${source}
                      "(-Wp,)?-[DU]_FORTIFY_SOURCE[^ ]*")
      if(NOT "${got}" STREQUAL "${expected}")
        string(APPEND problems "${type} with '${flags}', CPPFLAGS '${cppflags}': ${source} compiled"
                               " with [${got}], not [${expected}]\n")
      endif()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "${problems}")
  endif()

elseif(STEP STREQUAL "pie")
  # The PIE options of each row's C and C++ compile, and of its link, in
  # order.
  flag_rows(pie rows)
  read_compiles(commands)
  file(GLOB index ${WORK}/build/.cmake/api/v1/reply/index-*.json)
  file(READ ${index} index)
  string(JSON codemodel GET "${index}" reply codemodel-v2 jsonFile)
  file(READ ${WORK}/build/.cmake/api/v1/reply/${codemodel} codemodel)
  string(JSON targets GET "${codemodel}" configurations 0 targets)
  string(JSON count LENGTH "${targets}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${targets}" ${i} name)
    string(JSON target_file GET "${targets}" ${i} jsonFile)
    set(target_file_${name} ${target_file})
  endforeach()
  set(problems "")
  set(row_number 0)
  foreach(row ${rows})
    math(EXPR row_number "${row_number} + 1")
    set(folder pie-${row_number})
    row_fields("${row}" type flags cppflags ldflags compile_expected link_expected)
    separate_arguments(compile_expected UNIX_COMMAND "${compile_expected}")
    separate_arguments(link_expected UNIX_COMMAND "${link_expected}")
    foreach(source probe.c probe.cpp)
      compile_options(got "${commands}" ${folder}/${source} "-f(no-)?(pie|PIE|pic|PIC)")
      if(NOT "${got}" STREQUAL "${compile_expected}")
        string(APPEND problems "'${flags}': ${source} compiled with [${got}],"
                               " not [${compile_expected}]\n")
      endif()
    endforeach()
    file(READ ${WORK}/build/.cmake/api/v1/reply/${target_file_${folder}} target)
    string(JSON fragments GET "${target}" link commandFragments)
    string(JSON count LENGTH "${fragments}")
    math(EXPR last "${count} - 1")
    set(line "")
    foreach(i RANGE ${last})
      string(JSON fragment GET "${fragments}" ${i} fragment)
      string(APPEND line " ${fragment}")
    endforeach()
    separate_arguments(got UNIX_COMMAND "${line}")
    list(FILTER got INCLUDE REGEX "^(-pie|-no-pie|-nopie|-static-pie)$")
    if(NOT "${got}" STREQUAL "${link_expected}")
      string(APPEND problems "LDFLAGS '${ldflags}': linked with [${got}], not [${link_expected}]\n")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "${problems}")
  endif()

elseif(STEP STREQUAL "manual_pages")
  need(GROFF groff-base)
  need(LEXGROG man-db)
  set(sections_man1 "NAME" "SYNOPSIS" "DESCRIPTION" "EXIT STATUS" "EXAMPLES" "SEE ALSO")
  set(sections_ru "НАЗВАНИЕ" "СИНТАКСИС" "ОПИСАНИЕ" "КОД ВЫХОДА" "ПРИМЕРЫ" "СМОТРИТЕ ТАКЖЕ")
  set(problems "")
  foreach(program ${PROGRAMS})
    foreach(lang man1 ru)
      if(lang STREQUAL "ru")
        set(page ${MAN_DIR}/ru/man1/${program}.1)
      else()
        set(page ${MAN_DIR}/man1/${program}.1)
      endif()
      if(NOT EXISTS ${page})
        string(APPEND problems "${page}: missing\n")
        continue()
      endif()
      # A program that shares another's page has a link to it beside it,
      # and the page's NAME line names it; the page is checked as its own.
      if(IS_SYMLINK ${page})
        file(READ_SYMLINK ${page} target)
        execute_process(COMMAND ${LEXGROG} ${page} OUTPUT_VARIABLE whatis ERROR_QUIET)
        if(NOT target MATCHES "^[^/]+\\.1$" OR NOT whatis MATCHES "\"${program} - ")
          string(APPEND problems "${page}: a link to ${target}, a page that does not name ${program}\n")
        endif()
        continue()
      endif()
      # Every warning groff knows of, with the page read as UTF-8.
      execute_process(COMMAND ${GROFF} -ww -z -man -K utf8 -Tutf8 ${page}
                      RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
      if(NOT rc EQUAL 0 OR NOT "${stdout}${stderr}" STREQUAL "")
        string(APPEND problems "${page}: groff ${rc}\n${stdout}${stderr}")
      endif()
      execute_process(COMMAND ${LEXGROG} ${page} RESULT_VARIABLE rc OUTPUT_VARIABLE whatis
                      ERROR_VARIABLE stderr)
      # The NAME line as whatis and apropos will read it, which tells each
      # program from the others.
      if(rc EQUAL 0 AND whatis MATCHES "\"${program} - ([^\n]*)\"")
        set(summary "${CMAKE_MATCH_1}")
        if(summary IN_LIST summaries_${lang})
          string(APPEND problems "${page}: the same whatis line as another page: ${summary}\n")
        endif()
        list(APPEND summaries_${lang} "${summary}")
      else()
        string(APPEND problems "${page}: lexgrog finds no NAME line for ${program}: ${whatis}${stderr}\n")
      endif()
      file(READ ${page} text)
      string(TOUPPER ${program} title)
      string(FIND "${text}" "\n.TH ${title} 1 " at)
      if(at LESS 0)
        string(APPEND problems "${page}: no title line for ${title}(1)\n")
      endif()
      string(FIND "${text}" "\"rootfind ${VERSION}\"" at)
      if(at LESS 0)
        string(APPEND problems "${page}: footer does not name rootfind ${VERSION}\n")
      endif()
      if(text MATCHES "@[A-Za-z_]+@")
        string(APPEND problems "${page}: unreplaced ${CMAKE_MATCH_0}\n")
      endif()
      foreach(section ${sections_${lang}})
        string(FIND "${text}" "\n.SH ${section}\n" at)
        if(at LESS 0)
          string(APPEND problems "${page}: no section ${section}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "${problems}")
  endif()

elseif(STEP STREQUAL "deb")
  need(CPACK cmake)
  need(DPKG_DEB dpkg)
  make_deb(debs ${WORK})

  # The changelog has an entry for this version, on top.
  file(STRINGS ${CHANGELOG} top LIMIT_COUNT 1)
  if(NOT top MATCHES "^${package} \\(${VERSION}\\) ")
    message(FATAL_ERROR "${CHANGELOG} begins with '${top}', not with an entry for ${VERSION}")
  endif()

  run(control ${DPKG_DEB} --field ${debs})
  foreach(field Package Version Architecture Maintainer Section Depends Description)
    if(control MATCHES "(^|\n)${field}: ([^\n]*)")
      set(${field} "${CMAKE_MATCH_2}")
    else()
      message(FATAL_ERROR "${debs}: no ${field} field\n${control}")
    endif()
  endforeach()
  if(NOT Package STREQUAL package OR NOT Version STREQUAL VERSION OR NOT Section STREQUAL "math"
     OR NOT Maintainer MATCHES "^[^<]+ <[^@>]+@[^>]+>$" OR NOT Depends MATCHES "(^|, )libc6( |,|$)"
     OR Description STREQUAL "")
    message(FATAL_ERROR "${debs}: unexpected control fields\n${control}")
  endif()
  get_filename_component(name ${debs} NAME)
  if(NOT name STREQUAL "${package}_${VERSION}_${Architecture}.deb")
    message(FATAL_ERROR "package file ${name}, not ${package}_${VERSION}_${Architecture}.deb")
  endif()

  # The listing: regular files and links only (directories end in /), all root's;
  # the programs executable by everyone, the rest readable by everyone.
  # Every time stamp is SOURCE_DATE_EPOCH's, not the time of the build.
  run(listing ${DPKG_DEB} --contents ${debs})
  string(TIMESTAMP epoch_time "%Y-%m-%d %H:%M" UTC)
  string(REPLACE "\n" ";" lines "${listing}")
  set(packaged "")
  foreach(line ${lines})
    if(line MATCHES "^([-dl][rwxst-]+) +([^ ]+) +[0-9]+ +([^ ]+ +[^ ]+) +\\./(.*)$")
      set(mode ${CMAKE_MATCH_1})
      set(owner ${CMAKE_MATCH_2})
      set(time ${CMAKE_MATCH_3})
      set(path ${CMAKE_MATCH_4})
      if(NOT owner STREQUAL "root/root")
        message(FATAL_ERROR "${path} belongs to ${owner}")
      endif()
      if(NOT time STREQUAL epoch_time)
        message(FATAL_ERROR "${path} is dated ${time}, not ${epoch_time} (SOURCE_DATE_EPOCH)")
      endif()
      if(mode MATCHES "^l")
        # A link, as a page that serves a second name: to a file of the
        # package in the same folder.
        if(NOT path MATCHES "^(.*/)([^/]+) -> ([^/]+)$")
          message(FATAL_ERROR "${path}: a link out of its folder")
        endif()
        set(path ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
        string(FIND "${listing}" " ./${CMAKE_MATCH_1}${CMAKE_MATCH_3}\n" at)
        if(at LESS 0)
          message(FATAL_ERROR "${path}: a link to ${CMAKE_MATCH_3}, no file of the package beside it")
        endif()
        list(APPEND packaged ${path})
      elseif(mode MATCHES "^-")
        list(APPEND packaged ${path})
        if(path MATCHES "^usr/bin/" AND NOT mode STREQUAL "-rwxr-xr-x")
          message(FATAL_ERROR "${path} has mode ${mode}")
        elseif(NOT path MATCHES "^usr/bin/" AND NOT mode STREQUAL "-rw-r--r--")
          message(FATAL_ERROR "${path} has mode ${mode}")
        endif()
      endif()
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "unexpected line in the package listing: ${line}")
    endif()
  endforeach()
  list(SORT packaged)
  # The programs and the manual pages at the places as configured, relative
  # ones under the package's prefix, /usr; the documents at Debian's place,
  # whatever the build's CMAKE_INSTALL_DOCDIR.
  set(DOC_DIR /usr/share/doc/${package})
  foreach(dir BIN DOC MAN)
    if(IS_ABSOLUTE "${${dir}_DIR}")
      string(REGEX REPLACE "^/+" "" ${dir}_DIR "${${dir}_DIR}")
    else()
      set(${dir}_DIR "usr/${${dir}_DIR}")
    endif()
  endforeach()
  expected_files(expected ${BIN_DIR} ${DOC_DIR} ${MAN_DIR})
  compare_lists("files in ${name}" "${expected}" "${packaged}")
  if(NOT listing MATCHES " \\./${DOC_DIR}/LICENSE -> copyright\n")
    message(FATAL_ERROR "${name}: ${DOC_DIR}/LICENSE is no link to copyright")
  endif()

  # The programs as the package puts them in place, each in a session;
  # the guides' links there.
  run(ignored ${DPKG_DEB} -x ${debs} ${WORK}/root)
  check_links(${WORK}/root ${DOC_DIR})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ROOTFIND_PROGRAMS_DIR=${WORK}/root/usr/bin
                          ${INSTALLED_TEST}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stdout)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the programs of ${name}:\n${stdout}")
  endif()

elseif(STEP STREQUAL "source")
  # git tells which files the tarball must hold.
  if(NOT EXISTS "${GIT}")
    message("source package check skipped: git not found (apt-get install git), which lists"
            " the files the tarball must hold")
    return()
  endif()
  execute_process(COMMAND ${GIT} -c core.quotePath=false ls-files WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE tracked ERROR_QUIET)
  string(REPLACE "\n" ";" tracked "${tracked}")
  # A tarball unpacked inside another checkout is no checkout of its own:
  # there git tracks nothing of it.
  if(NOT rc EQUAL 0 OR NOT "CMakeLists.txt" IN_LIST tracked)
    message("source package check skipped: ${SOURCE_DIR} is no git checkout")
    return()
  endif()
  set(expected "")
  foreach(path ${tracked})
    if(EXISTS ${SOURCE_DIR}/${path})  # not deleted in the working tree
      list(APPEND expected ${path})
    endif()
  endforeach()
  list(SORT expected)

  file(REMOVE_RECURSE ${WORK})
  run(ignored ${CPACK} --config ${BUILD_DIR}/CPackSourceConfig.cmake -B ${WORK})
  file(GLOB tarballs LIST_DIRECTORIES false ${WORK}/*)
  set(tarball ${WORK}/${package}-${VERSION}.tar.gz)
  if(NOT tarballs STREQUAL tarball)
    message(FATAL_ERROR "cpack made [${tarballs}], not just ${tarball}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${WORK}/unpacked)
  file(GLOB_RECURSE packed RELATIVE ${WORK}/unpacked/${package}-${VERSION}
       ${WORK}/unpacked/${package}-${VERSION}/*)
  list(SORT packed)
  compare_lists("files in ${tarball}" "${expected}" "${packed}")

elseif(STEP STREQUAL "configure_without_gtest")
  # With the tests on, configuring stops and says what to do; with
  # -DBUILD_TESTING=OFF it goes through.
  file(REMOVE_RECURSE ${WORK})
  set(configure ${configure_own} -S ${SOURCE_DIR} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
  execute_process(COMMAND ${configure} -B ${WORK}/tests-on
                  RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(CONCAT advice "GoogleTest not found: install the Debian package libgtest-dev, or configure"
                       " with -DBUILD_TESTING=OFF to build without the tests\n")
  if(rc EQUAL 0 OR NOT stderr MATCHES "\n *${advice}")
    message(FATAL_ERROR "configure without GoogleTest: ${rc}, not the one line of advice\n${stderr}")
  endif()
  run(ignored ${configure} -B ${WORK}/tests-off -DBUILD_TESTING=OFF)

elseif(STEP STREQUAL "lintian")
  if(NOT EXISTS "${LINTIAN}")
    message("lintian check skipped: lintian not found (apt-get install lintian)")
    return()
  endif()
  file(GLOB debs ${DEBS}/*.deb)
  # Every tag, the informational and pedantic ones too; an error, a warning
  # or a hardening tag fails, but for those that the build's own choices
  # explain, which are shown as excused. Its temporary files (an ELF
  # cache, mldbm-elf-*) go to this test's folder.
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}
                          ${LINTIAN} --pedantic --display-info ${debs}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE tags ERROR_VARIABLE stderr)
  message("${tags}")
  fortify_level(level)
  if(NOT HARDENING)
    set(excused "hardening-[a-z-]+|built with ROOTFIND_HARDENING off")
  else()
    # lintian infers the fortification from the checked calls it finds in
    # each file. The optimiser may leave a fortified program none (clang's
    # LTO does), and a build without the optimiser is not fortified;
    # packaging.hardening reads the build's level off the probe instead.
    set(excused "hardening-no-fortify-functions|the build has _FORTIFY_SOURCE level ${level}")
    if(NOT PIE)
      list(APPEND excused "hardening-no-pie|the packager's flags turned PIE off")
    endif()
  endif()
  string(REPLACE "\n" ";" lines "${tags}")
  set(failing "")
  foreach(line ${lines})
    set(reason "")
    foreach(excuse ${excused})
      row_fields("${excuse}" tag why)
      if(line MATCHES "^[A-Z]: [^ ]+: ${tag}( |$)")
        set(reason "${why}")
      endif()
    endforeach()
    if(reason)
      message("excused: ${line} (${reason})")
    elseif(line MATCHES "^[EW]: " OR line MATCHES "hardening-")
      string(APPEND failing "${line}\n")
    endif()
  endforeach()
  if(NOT rc EQUAL 0 OR failing)
    message(FATAL_ERROR "lintian ${rc}: ${debs} has the tags\n${failing}${stderr}")
  endif()

elseif(STEP STREQUAL "reproducible")
  need(CPACK cmake)
  file(GLOB first ${FIRST}/*.deb)
  make_deb(second ${WORK})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first} ${second} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${first} and ${second} differ (SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH})")
  endif()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
