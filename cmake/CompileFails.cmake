# Checks that a source file fails to compile, for the reason given, or compiles when no case is
# chosen. Run by tests:
#
#   cmake -DCXX=<compiler> -DSOURCE=<file> -DINCLUDE=<repo> [-DCASE=<n> -DEXPECT=<regex>]
#         -P cmake/CompileFails.cmake
#
# With CASE, the compile of SOURCE with -DVELKOR_CASE=<CASE> must fail and its output match
# EXPECT; without, the compile must succeed.
if(DEFINED CASE)
  set(define -DVELKOR_CASE=${CASE})
else()
  set(define -DVELKOR_CASE=0)
endif()
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${INCLUDE} ${define} ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT DEFINED CASE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the safe spellings do not compile:\n${out}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiles, and must not")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "case ${CASE} fails, but not with '${EXPECT}':\n${out}")
endif()
