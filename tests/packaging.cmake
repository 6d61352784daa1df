# Installing and packaging, tested from outside: the installed tree, the
# manual pages, the Debian package, and the installed programs at work.
#
# Included from tests/CMakeLists.txt, this file registers the tests. Run
# with `cmake -P` (as those tests do), it is the script that checks one
# thing, chosen by -DSTEP=install|manual_pages|deb.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(packaging_work ${CMAKE_BINARY_DIR}/packaging-test)
  string(REPLACE ";" "," programs "${ROOTFIND_PROGRAMS}")

  find_program(ROOTFIND_GROFF groff)
  find_program(ROOTFIND_LEXGROG lexgrog)
  find_program(ROOTFIND_DPKG_DEB dpkg-deb)
  set(script ${CMAKE_COMMAND} -DPROGRAMS=${programs} -DVERSION=${PROJECT_VERSION})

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

  # The install places as packagers set them: a tree of its own, configured
  # with this build's compilers, built once and configured again for each
  # row of a table.
  add_test(NAME packaging.install_dirs
           COMMAND ${script} -DSTEP=install_dirs -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK=${packaging_work}/install-dirs -DC_COMPILER=${CMAKE_C_COMPILER}
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.install_dirs PROPERTIES LABELS packaging TIMEOUT 300)

  # How the installed programs are built: readelf reads it off the files.
  # Every build whose flags optimise is fortified, unless the flags undefine
  # it (ROOTFIND_FORTIFIED).
  if(ROOTFIND_HARDENING)
    find_program(ROOTFIND_READELF readelf)
    add_test(NAME packaging.hardening
             COMMAND ${script} -DSTEP=hardening -DPROGRAMS_DIR=${installed}${CMAKE_INSTALL_FULL_BINDIR}
                     -DREADELF=${ROOTFIND_READELF} -DFORTIFIED=${ROOTFIND_FORTIFIED}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(packaging.hardening PROPERTIES
      FIXTURES_REQUIRED rootfind_installed LABELS packaging TIMEOUT 120)

    # Which builds define _FORTIFY_SOURCE: configured from scratch with
    # this build's compilers and a table of build types and flags.
    add_test(NAME packaging.fortify_when_optimised
             COMMAND ${script} -DSTEP=fortify -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DWORK=${packaging_work}/fortify -DC_COMPILER=${CMAKE_C_COMPILER}
                     -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(packaging.fortify_when_optimised PROPERTIES LABELS packaging TIMEOUT 120)
  endif()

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
                   -DDOC_DIR=${CMAKE_INSTALL_DOCDIR} -DMAN_DIR=${CMAKE_INSTALL_MANDIR}
                   -DCHANGELOG=${PROJECT_SOURCE_DIR}/packaging/changelog
                   -DINSTALLED_TEST=$<TARGET_FILE:installed_test>
                   -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(packaging.deb PROPERTIES
    FIXTURES_SETUP rootfind_deb ENVIRONMENT "${deb_environment}")

  # Debian's own checks of the package, when lintian is installed.
  find_program(ROOTFIND_LINTIAN lintian)
  add_test(NAME packaging.lintian
           COMMAND ${script} -DSTEP=lintian -DWORK=${packaging_work}/deb
                   -DLINTIAN=${ROOTFIND_LINTIAN} -DHARDENING=${ROOTFIND_HARDENING}
                   -DFORTIFIED=${ROOTFIND_FORTIFIED} -P ${CMAKE_CURRENT_LIST_FILE})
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
           COMMAND ${script} -DSTEP=configure_without_gtest -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK=${packaging_work}/configure -P ${CMAKE_CURRENT_LIST_FILE})

  set_tests_properties(packaging.install packaging.installed_programs packaging.manual_pages
                       packaging.deb packaging.lintian packaging.reproducible
                       packaging.source packaging.configure_without_gtest
                       PROPERTIES LABELS packaging TIMEOUT 120)
  return()
endif()

# ---- Script mode ----------------------------------------------------------

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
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
# `doc`. The Debian package leaves the plain LICENSE out (`licence` OFF).
function(expected_files out bin doc man licence)
  set(files ${doc}/README.md.gz ${doc}/changelog.gz ${doc}/copyright)
  if(licence)
    list(APPEND files ${doc}/LICENSE)
  endif()
  foreach(program ${PROGRAMS})
    list(APPEND files ${bin}/${program} ${man}/man1/${program}.1.gz
                      ${man}/ru/man1/${program}.1.gz)
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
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
  expected_files(expected ${bin} ${doc} ${man} ON)
  compare_lists("files installed in ${root} from ${build}" "${expected}" "${installed}")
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
  run(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DBUILD_TESTING=OFF
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  run(ignored ${CMAKE_COMMAND} --build ${build} -j 4)
  set(row_number 0)
  foreach(row ${rows})
    row_fields("${row}" settings bin doc man)
    separate_arguments(settings UNIX_COMMAND "${settings}")
    # The last row's settings go; GNUInstallDirs sets its defaults afresh.
    run(ignored ${CMAKE_COMMAND} -U "CMAKE_INSTALL_*" ${settings} ${build})
    run(ignored ${CMAKE_COMMAND} --build ${build} -j 4)
    math(EXPR row_number "${row_number} + 1")
    check_install(${build} ${WORK}/root-${row_number} ${bin} ${doc} ${man})
  endforeach()

elseif(STEP STREQUAL "hardening")
  # Position-independent, full RELRO (relocations read-only, bound at
  # start), the stack protector, and, in a fortified build, glibc's checked
  # functions (__printf_chk and the like) in place of the plain ones.
  need(READELF binutils)
  set(problems "")
  foreach(program ${PROGRAMS})
    set(file ${PROGRAMS_DIR}/${program})
    run(elf ${READELF} --file-header --program-headers --dynamic --dyn-syms --wide ${file})
    if(NOT elf MATCHES "Type: +DYN " OR NOT elf MATCHES "\\(FLAGS_1\\) +Flags:[^\n]* PIE")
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
    if(FORTIFIED AND NOT elf MATCHES " UND __[a-z0-9_]+_chk@")
      string(APPEND problems "${file}: no fortified function (__*_chk)\n")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "${problems}")
  endif()

elseif(STEP STREQUAL "fortify")
  # Each row: build type | CFLAGS and CXXFLAGS | CPPFLAGS in the
  # environment | the _FORTIFY_SOURCE flags a C and a C++ program source are
  # compiled with, in order. The compiler tells whether the flags optimise; type None
  # has the flags alone. A definition or undefinition of the packager's own,
  # in any form, is the only one; CMake reads no CPPFLAGS, but its
  # _FORTIFY_SOURCE is passed on where the flags have none.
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
    "Release|-Wp,-D_FORTIFY_SOURCE=1|-D_FORTIFY_SOURCE=3|-Wp,-D_FORTIFY_SOURCE=1")
  set(problems "")
  foreach(row ${rows})
    row_fields("${row}" type flags cppflags expected)
    separate_arguments(expected UNIX_COMMAND "${expected}")
    set(build ${WORK}/build)
    file(REMOVE_RECURSE ${build})
    set(ENV{CPPFLAGS} "${cppflags}")
    run(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DBUILD_TESTING=OFF -DROOTFIND_BENCH=ON
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_C_COMPILER=${C_COMPILER}
        -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${type}
        "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}")
    file(READ ${build}/compile_commands.json commands)
    string(JSON count LENGTH "${commands}")
    math(EXPR last "${count} - 1")
    foreach(source rootstep/main.cpp bench/min_prompt.c)
      set(got "(not compiled)")
      foreach(i RANGE ${last})
        string(JSON file GET "${commands}" ${i} file)
        if(file STREQUAL "${SOURCE_DIR}/${source}")
          string(JSON command GET "${commands}" ${i} command)
          string(REGEX MATCHALL "(-Wp,)?-[DU]_FORTIFY_SOURCE[^ ]*" got "${command}")
        endif()
      endforeach()
      if(NOT "${got}" STREQUAL "${expected}")
        string(APPEND problems "${type} with '${flags}', CPPFLAGS '${cppflags}': ${source} compiled"
                               " with [${got}], not [${expected}]\n")
      endif()
    endforeach()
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
  # The places as configured, relative ones under the package's prefix, /usr.
  foreach(dir BIN DOC MAN)
    if(IS_ABSOLUTE "${${dir}_DIR}")
      string(REGEX REPLACE "^/+" "" ${dir}_DIR "${${dir}_DIR}")
    else()
      set(${dir}_DIR "usr/${${dir}_DIR}")
    endif()
  endforeach()
  expected_files(expected ${BIN_DIR} ${DOC_DIR} ${MAN_DIR} OFF)
  compare_lists("files in ${name}" "${expected}" "${packaged}")

  # The programs as the package puts them in place, each in a session.
  run(ignored ${DPKG_DEB} -x ${debs} ${WORK}/root)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ROOTFIND_PROGRAMS_DIR=${WORK}/root/usr/bin
                          ${INSTALLED_TEST}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stdout)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the programs of ${name}:\n${stdout}")
  endif()

elseif(STEP STREQUAL "source")
  if(EXISTS "${GIT}")
    execute_process(COMMAND ${GIT} -c core.quotePath=false ls-files WORKING_DIRECTORY ${SOURCE_DIR}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE tracked ERROR_QUIET)
  endif()
  string(REPLACE "\n" ";" tracked "${tracked}")
  # A tarball unpacked inside another checkout is no checkout of its own:
  # there git tracks nothing of it.
  if(NOT EXISTS "${GIT}" OR NOT rc EQUAL 0 OR NOT "CMakeLists.txt" IN_LIST tracked)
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
  set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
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
  file(GLOB debs ${WORK}/*.deb)
  # Every tag, the informational and pedantic ones too; an error, a warning
  # or a hardening tag fails. A build that is not hardened, or not
  # fortified (no optimiser), is excused the tags that say so.
  execute_process(COMMAND ${LINTIAN} --pedantic --display-info ${debs}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE tags ERROR_VARIABLE stderr)
  message("${tags}")
  if(NOT HARDENING)
    string(REGEX REPLACE "[^\n]*hardening-[^\n]*" "" tags "${tags}")
  elseif(NOT FORTIFIED)
    string(REGEX REPLACE "[^\n]*hardening-no-fortify-functions[^\n]*" "" tags "${tags}")
  endif()
  if(NOT rc EQUAL 0 OR tags MATCHES "(^|\n)[EW]: " OR tags MATCHES "hardening-")
    message(FATAL_ERROR "lintian ${rc}: ${debs} has the tags above\n${stderr}")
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
