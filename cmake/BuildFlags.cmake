# The build flags the project sets on its own, and how a packager's flags
# meet them.
#
# Decided here, where the packager's flags say nothing:
#   - the build type, RelWithDebInfo where none is given;
#   - warnings, shown to everyone, errors only in the developers' builds;
#   - hardening (ROOTFIND_HARDENING, on): position-independent executables,
#     full RELRO, the stack protector, and _FORTIFY_SOURCE=2 in every build
#     whose flags optimise;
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
# the only one.
#
# With hardening, sets ROOTFIND_FORTIFIED: whether the programs, all C++,
# are compiled with glibc's checked functions (glibc's own verdict).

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
# since the first one count.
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
# Position-independent executables the CMake way; the stack protector and
# full RELRO go first on the command line, so that a packager's own flags
# (-fno-stack-protector, -z lazy) come after them and win.
option(ROOTFIND_HARDENING "Build hardened programs: PIE, full RELRO, stack protector, _FORTIFY_SOURCE" ON)
if(ROOTFIND_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  foreach(lang C CXX)
    string(PREPEND CMAKE_${lang}_FLAGS "-fstack-protector-strong ")
  endforeach()
  foreach(kind EXE SHARED MODULE)
    string(PREPEND CMAKE_${kind}_LINKER_FLAGS "-Wl,-z,relro -Wl,-z,now ")
  endforeach()

  # _FORTIFY_SOURCE is the packager's wherever their flags define or
  # undefine it, in any form (-D, -U, -Wp,-D..., -Wp,-U...): the compiler
  # tells whether it is defined, and an undefinition is looked for in the
  # flags, where the compiler's answer cannot tell it from silence. It is
  # the compiler's where it defines it on its own (as some distributions'
  # compilers do). CMake reads no CPPFLAGS; a _FORTIFY_SOURCE option in the
  # CPPFLAGS of the first configure is the packager's all the same, and is
  # passed on where CFLAGS and CXXFLAGS say nothing of it (debhelper folds
  # CPPFLAGS into them). Elsewhere it is defined as 2 where the flags
  # optimise: glibc's checks need the optimiser, and warn without it.
  if(NOT DEFINED CACHE{ROOTFIND_CPPFLAGS_FORTIFY})
    separate_arguments(cppflags UNIX_COMMAND "$ENV{CPPFLAGS}")
    list(FILTER cppflags INCLUDE REGEX "_FORTIFY_SOURCE")
    set(ROOTFIND_CPPFLAGS_FORTIFY "${cppflags}" CACHE STRING
        "The _FORTIFY_SOURCE options of CPPFLAGS at the first configure")
    mark_as_advanced(ROOTFIND_CPPFLAGS_FORTIFY)
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(undefine "(^|[ \t])(-U[ \t]*|-Wp,([^ \t]*,)?-U)_FORTIFY_SOURCE([ \t,]|$)")
  foreach(lang C CXX)
    rootfind_probe(defined ${lang} "#ifndef _FORTIFY_SOURCE\n#error not defined\n#endif\n")
    rootfind_probe(optimised ${lang} "#ifndef __OPTIMIZE__\n#error not optimised\n#endif\n")
    set(fortify "")
    if(defined OR " ${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${build_type}}" MATCHES "${undefine}")
      # The packager's, or the compiler's.
    elseif(ROOTFIND_CPPFLAGS_FORTIFY)
      set(fortify ${ROOTFIND_CPPFLAGS_FORTIFY})
      add_compile_options("$<$<COMPILE_LANGUAGE:${lang}>:${fortify}>")
    elseif(optimised)
      set(fortify -D_FORTIFY_SOURCE=2)
      add_compile_definitions($<$<COMPILE_LANGUAGE:${lang}>:_FORTIFY_SOURCE=2>)
    endif()
    if(lang STREQUAL "CXX")
      # glibc's own verdict, from its headers.
      rootfind_probe(ROOTFIND_FORTIFIED CXX
        "#include <cstdio>\n#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL == 0\n#error not fortified\n#endif\n"
        ${fortify})
    endif()
  endforeach()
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
