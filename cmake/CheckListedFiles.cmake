# Checks that every .cpp and .hpp of the source tree is in some list of the build (a qv_library,
# qv_test, qv_bench or fuzz target, or the sources of any other target), and that every listed
# file exists. Run by the test build.listed_files:
#
#   cmake -DLISTED=<build>/listed-files.txt -DSOURCE_DIR=<repo> -P cmake/CheckListedFiles.cmake
#
# The files on disk are git's tracked and untracked (not ignored) files when SOURCE_DIR is a git
# work tree, else every file below it outside build/. tests/consumer/ is a project of its own
# (tools/consumer-test.sh builds it against an installed velkor) and is left out.
#
# For the check's own tests: PLANT_LISTED=<path> adds a listed file that does not exist,
# PLANT_UNLISTED=<path> drops a file from the list, as if nothing listed it.

cmake_minimum_required(VERSION 3.25)

foreach(var LISTED SOURCE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckListedFiles.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS ${LISTED} listed)
if(DEFINED PLANT_LISTED)
  list(APPEND listed ${PLANT_LISTED})
endif()
if(DEFINED PLANT_UNLISTED)
  list(REMOVE_ITEM listed ${PLANT_UNLISTED})
endif()

find_program(GIT git)
set(on_disk "")
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} ls-files --cached --others --exclude-standard -- *.cpp *.hpp
                  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE files RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
  endif()
  string(REPLACE "\n" ";" files "${files}")
else()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
  list(FILTER files EXCLUDE REGEX "^build/")
endif()
list(FILTER files EXCLUDE REGEX "^tests/consumer/")
foreach(file IN LISTS files)
  # A file deleted from the work tree but still in git's index is not on disk.
  if(EXISTS ${SOURCE_DIR}/${file})
    list(APPEND on_disk ${SOURCE_DIR}/${file})
  endif()
endforeach()

set(failures 0)
foreach(file IN LISTS on_disk)
  if(NOT file IN_LIST listed)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    message("not in any list of the build: ${shown} (add it to its folder's CMakeLists.txt)")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(file IN LISTS listed)
  if(NOT EXISTS ${file})
    message("listed but missing: ${file}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

list(LENGTH on_disk count)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} file(s) out of place")
endif()
message("all ${count} .cpp and .hpp files are listed, and every listed file exists")
