# The training run of a profiled build (cmake/Profile.cmake): writes the training documents, then
# decodes them and every fixture with the instrumented harnwick-tester, one process each, as a
# harness does. The counts of all runs add up in WORK/data, which is started afresh.
#
#   cmake -D TESTER=... -D GENERATOR=... -D WORK=... -D SOURCE=... -P ProfileRun.cmake
file(REMOVE_RECURSE ${WORK}/data ${WORK}/documents)
file(MAKE_DIRECTORY ${WORK}/documents)
execute_process(COMMAND ${GENERATOR} ${WORK}/documents RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "training_documents failed: ${status}")
endif()
file(GLOB documents ${WORK}/documents/*.toml)
file(GLOB_RECURSE fixtures ${SOURCE}/velkor/parse/testdata/*.toml
                           ${SOURCE}/velkor/parse/testdata-toml/*.toml)
# Decodes `document` with the instrumented command; any status not matching `expected` means the
# command, or the document, is broken.
function(decode document expected)
  execute_process(COMMAND ${TESTER} INPUT_FILE ${document} OUTPUT_QUIET ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status MATCHES "${expected}")
    message(FATAL_ERROR "harnwick-tester ended with '${status}' on ${document}: ${errors}")
  endif()
endfunction()
# The training documents are valid TOML and decode (status 0); invalid fixtures end with 1.
foreach(document IN LISTS documents)
  decode(${document} "^0$")
endforeach()
foreach(document IN LISTS fixtures)
  decode(${document} "^[01]$")
endforeach()
