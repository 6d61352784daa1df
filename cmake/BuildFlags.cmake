# The build flags the project sets on its own, and how a packager's flags
# meet them.
#
# Decided here, where the packager's flags say nothing:
#   - the build type, RelWithDebInfo where none is given;
#   - warnings, shown to everyone, errors only in the developers' builds;
#   - hardening (ROOTFIND_HARDENING, on): position-independent executables
#     (unless the packager's flags turn PIE off), full RELRO, the stack
#     protector, and _FORTIFY_SOURCE=2 in every build whose flags optimise;
#   - IEEE maths: SSE2 where the compiler's default keeps excess precision
#     (32-bit x86);
#   - clang's debug information in DWARF 4, which valgrind reads;
#   - the address and undefined-behaviour sanitizers of the sanitizer build
#     (ROOTFIND_SANITIZE, off), through the interface target
#     rootfind_sanitizers.
# Left to the packager: optimisation, debug information, LTO, sanitizers and
# everything else in CFLAGS, CXXFLAGS and LDFLAGS. Those come after the
# project's hardening, maths and debug flags on the command line, so they
# win; a _FORTIFY_SOURCE of theirs, defined or undefined in any form, is
# the only one; and where they turn PIE off (-fno-PIE, -no-pie), the
# project asks for no PIE, which CMake would put after them.
#
# With hardening, sets ROOTFIND_FORTIFIED: whether the programs, all C++,
# are compiled with glibc's checked functions (glibc's own verdict), and
# ROOTFIND_PIE: whether the project makes them position-independent.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Warnings are shown to everyone but fail only the developers' builds: the
# presets and CI set CMAKE_COMPILE_WARNING_AS_ERROR, so that a packager's
# build with another compiler or other flags never stops on a warning.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)

# rootfind_probe(<var> <lang> <code> [<flag>...]): TRUE in <var> when <code>
# compiles (no link) as <lang> with the build type's flags and the flags
# given, else FALSE. Asked afresh at every configure, so that flags changed
# since the first one count. The one way this file asks the compiler what
# it makes of the flags: a macro it defines (#ifdef ... #error) or a
# header's verdict.
function(rootfind_probe var lang code)
  set(extension c)
  if(lang STREQUAL "CXX")
    set(extension cpp)
  endif()
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(CMAKE_TRY_COMPILE_CONFIGURATION "${CMAKE_BUILD_TYPE}")
  try_compile(compiles SOURCE_FROM_CONTENT probe.${extension} "${code}"
              COMPILE_DEFINITIONS ${ARGN} NO_CACHE)
  set(${var} ${compiles} PARENT_SCOPE)
endfunction()

# ---- Hardening ----
# rootfind_last_option(<var> <regex> <command line>): the last of the
# options on the command line that match <regex> (whole), or "".
function(rootfind_last_option var regex line)
  separate_arguments(options UNIX_COMMAND "${line}")
  list(FILTER options INCLUDE REGEX "^(${regex})$")
  set(last "")
  if(options)
    list(GET options -1 last)
  endif()
  set(${var} "${last}" PARENT_SCOPE)
endfunction()

# rootfind_cppflags_fortify(<var> <CPPFLAGS>): the _FORTIFY_SOURCE options
# of a CPPFLAGS value, in order.
function(rootfind_cppflags_fortify var cppflags)
  separate_arguments(options UNIX_COMMAND "${cppflags}")
  list(FILTER options INCLUDE REGEX "_FORTIFY_SOURCE")
  set(${var} "${options}" PARENT_SCOPE)
endfunction()

# rootfind_harden(): hardens what the calling directory and those below it
# build, from the build type, CMAKE_<lang>_FLAGS, CMAKE_EXE_LINKER_FLAGS and
# ROOTFIND_CPPFLAGS_FORTIFY as they stand there. Sets there
# ROOTFIND_PIE (whether the project makes the programs position-
# independent) and ROOTFIND_FORTIFY_CXX (the _FORTIFY_SOURCE options it
# adds to C++ compiles, if any).
function(rootfind_harden)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)

  # Position-independent executables the CMake way, which puts -fPIE and
  # -pie after the packager's flags: so none where those flags turn PIE
  # off (their last -f[no-]pie/pic option is a -fno- one, or their last
  # -pie/-no-pie a -no-pie), and the compiler's default and the packager's
  # flags decide.
  set(pie ON)
  foreach(lang C CXX)
    rootfind_last_option(last "-f(no-)?(pie|PIE|pic|PIC)"
                         "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${type}}")
    if(last MATCHES "^-fno-")
      set(pie OFF)
    endif()
  endforeach()
  rootfind_last_option(last "-pie|-no-pie|-nopie|-static-pie"
                       "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${type}}")
  if(last MATCHES "^-no-?pie$")
    set(pie OFF)
  endif()
  if(pie)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES C CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
  endif()
  set(ROOTFIND_PIE ${pie} PARENT_SCOPE)

  # The stack protector and full RELRO go first on the command line, so
  # that a packager's own flags (-fno-stack-protector, -z lazy) come after
  # them and win.
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS "-fstack-protector-strong ${CMAKE_${lang}_FLAGS}" PARENT_SCOPE)
  endforeach()
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "-Wl,-z,relro -Wl,-z,now ${CMAKE_${kind}_LINKER_FLAGS}"
        PARENT_SCOPE)
  endforeach()

  # _FORTIFY_SOURCE is the packager's wherever their flags define or
  # undefine it, in any form (-D, -U, -Wp,-D..., -Wp,-U...): a probe tells
  # whether it is defined, and an undefinition is looked for in the flags,
  # where the compiler's answer cannot tell it from silence. It is the
  # compiler's where it defines it on its own (as some distributions'
  # compilers do). The _FORTIFY_SOURCE options of CPPFLAGS are the
  # packager's all the same, and are passed on where CFLAGS and CXXFLAGS
  # say nothing of it. Elsewhere it is defined as 2 where the flags
  # optimise (the compiler defines __OPTIMIZE__): glibc's checks need the
  # optimiser, and warn without it.
  set(undefine "(^|[ \t])(-U[ \t]*|-Wp,([^ \t]*,)?-U)_FORTIFY_SOURCE([ \t,]|$)")
  set(unset "#ifdef _FORTIFY_SOURCE\n#error defined\n#endif\n")
  set(optimised "#ifndef __OPTIMIZE__\n#error not optimised\n#endif\n")
  foreach(lang C CXX)
    set(fortify "")
    if(" ${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${type}}" MATCHES "${undefine}")
      # The packager's.
    elseif(ROOTFIND_CPPFLAGS_FORTIFY)
      rootfind_probe(add ${lang} "${unset}int probe;\n")
      if(add)
        set(fortify ${ROOTFIND_CPPFLAGS_FORTIFY})
        add_compile_options("$<$<COMPILE_LANGUAGE:${lang}>:${fortify}>")
      endif()
    else()
      rootfind_probe(add ${lang} "${unset}${optimised}int probe;\n")
      if(add)
        set(fortify -D_FORTIFY_SOURCE=2)
        add_compile_definitions($<$<COMPILE_LANGUAGE:${lang}>:_FORTIFY_SOURCE=2>)
      endif()
    endif()
    if(lang STREQUAL "CXX")
      set(ROOTFIND_FORTIFY_CXX "${fortify}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

option(ROOTFIND_HARDENING "Build hardened programs: PIE, full RELRO, stack protector, _FORTIFY_SOURCE" ON)
if(ROOTFIND_HARDENING)
  # CMake reads no CPPFLAGS; the _FORTIFY_SOURCE options of those of the
  # first configure count (debhelper folds CPPFLAGS into CFLAGS and
  # CXXFLAGS, a packager by hand may not).
  if(NOT DEFINED CACHE{ROOTFIND_CPPFLAGS_FORTIFY})
    rootfind_cppflags_fortify(cppflags "$ENV{CPPFLAGS}")
    set(ROOTFIND_CPPFLAGS_FORTIFY "${cppflags}" CACHE STRING
        "The _FORTIFY_SOURCE options of CPPFLAGS at the first configure")
    mark_as_advanced(ROOTFIND_CPPFLAGS_FORTIFY)
  endif()
  rootfind_harden()
  # glibc's own verdict, from its headers.
  rootfind_probe(ROOTFIND_FORTIFIED CXX
    "#include <cstdio>\n#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL == 0\n#error not fortified\n#endif\n"
    ${ROOTFIND_FORTIFY_CXX})
endif()

# ---- IEEE maths ----
# The programs compute in IEEE double, and rootstep_x rounds its midpoint
# to float, as on x86-64. On 32-bit x86 the compiler's default x87 maths
# keeps 80 bits between operations (FLT_EVAL_METHOD 2): a midpoint near the
# largest double stays finite, a float tie is broken by bits that double
# rounding drops. Where the evaluation method is not 0 and SSE2's maths
# makes it 0, that is used for all code. The flags go before a packager's
# own, so that an explicit -mfpmath=387 stays theirs; rootstep_x's guard
# then stops the build.
foreach(lang C CXX)
  set(assert static_assert)
  if(lang STREQUAL "C")
    set(assert _Static_assert)
  endif()
  set(code "#include <float.h>\n${assert}(FLT_EVAL_METHOD == 0, \"excess precision\");\n")
  rootfind_probe(ieee ${lang} "${code}")
  if(NOT ieee)
    set(flags "${CMAKE_${lang}_FLAGS}")
    string(PREPEND CMAKE_${lang}_FLAGS "-msse2 -mfpmath=sse ")
    rootfind_probe(ieee ${lang} "${code}")
    if(ieee)
      message(STATUS "${lang} maths keeps excess precision: built with -msse2 -mfpmath=sse")
    else()
      set(CMAKE_${lang}_FLAGS "${flags}")
      if(lang STREQUAL "CXX")
        message(WARNING "C++ maths keeps excess precision (FLT_EVAL_METHOD is not 0), and"
                        " -msse2 -mfpmath=sse does not change that here: rootstep_x will not build")
      endif()
    endif()
  endif()
endforeach()

# ---- Debug information ----
# clang 14 writes DWARF 5 by default, which valgrind 3.19 cannot read (the
# memcheck tests run the programs under it). DWARF 4 is clang's default
# here; -g still decides whether there is any, and an explicit -gdwarf-5
# of the packager's wins.
foreach(lang C CXX)
  if(CMAKE_${lang}_COMPILER_ID STREQUAL "Clang")
    string(PREPEND CMAKE_${lang}_FLAGS "-fdebug-default-version=4 ")
  endif()
endforeach()

# ---- Sanitizers ----
# They go where they are linked: the programs and the shared units, and the
# tests' own code. The tests' preload libraries get into every program a
# test starts, sanitized or not, so they go without (tests/CMakeLists.txt).
option(ROOTFIND_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
add_library(rootfind_sanitizers INTERFACE)
if(ROOTFIND_SANITIZE)
  target_compile_options(rootfind_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(rootfind_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
