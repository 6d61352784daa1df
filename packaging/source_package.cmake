# cpack reads this file before it makes any package. For the source tarball
# (cpack --config CPackSourceConfig.cmake) it leaves out everything that git
# does not track: build trees, packages, editor files. The tarball then holds
# the tracked files as they are in the working tree. Outside a git checkout
# it leaves out the build folders and cpack's own.

if(NOT CPACK_INSTALLED_DIRECTORIES)
  return()  # a binary package
endif()
list(GET CPACK_INSTALLED_DIRECTORIES 0 source_dir)

# A path as a regular expression that matches just itself.
function(literal out text)
  string(REGEX REPLACE "([][+.*?()^$|\\\\{}])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
literal(root "${source_dir}")

# A git checkout of this tree tracks its top-level CMakeLists.txt; a tarball
# unpacked inside some other checkout is no checkout of it.
set(untracked "")
if(CPACK_ROOTFIND_GIT)
  execute_process(COMMAND ${CPACK_ROOTFIND_GIT} ls-files --error-unmatch CMakeLists.txt
                  WORKING_DIRECTORY ${source_dir}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    execute_process(COMMAND ${CPACK_ROOTFIND_GIT} -c core.quotePath=false
                            ls-files --others --directory
                    WORKING_DIRECTORY ${source_dir}
                    RESULT_VARIABLE status OUTPUT_VARIABLE untracked ERROR_QUIET)
  endif()
  if(NOT status EQUAL 0)
    set(untracked "")
  endif()
endif()

list(APPEND CPACK_IGNORE_FILES "/\\.git$")
if(untracked STREQUAL "")
  # Build trees, whatever their names: each holds a CMakeCache.txt.
  list(APPEND CPACK_IGNORE_FILES "^${root}/_CPack_Packages/")
  file(GLOB_RECURSE caches RELATIVE ${source_dir} ${source_dir}/CMakeCache.txt)
  foreach(cache ${caches})
    get_filename_component(build_tree ${cache} DIRECTORY)
    literal(pattern "${build_tree}")
    list(APPEND CPACK_IGNORE_FILES "^${root}/${pattern}/")
  endforeach()
else()
  # An untracked folder ends in / and so covers everything inside it.
  string(REPLACE "\n" ";" untracked "${untracked}")
  foreach(path ${untracked})
    literal(pattern "${path}")
    if(NOT path MATCHES "/$")
      string(APPEND pattern "$")
    endif()
    list(APPEND CPACK_IGNORE_FILES "^${root}/${pattern}")
  endforeach()
endif()
