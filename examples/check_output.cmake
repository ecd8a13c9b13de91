# Runs PROGRAM with the ;-separated ARGS (standard input from INPUT, when given) and checks its
# exit status against EXPECTED_STATUS, its standard output against the file EXPECTED_STDOUT and,
# when given, its standard error against the file EXPECTED_STDERR, byte for byte.
#
#   cmake -DPROGRAM=... -DARGS=a;b -DINPUT=in.txt -DEXPECTED_STDOUT=out.txt -DEXPECTED_STATUS=0
#         -P check_output.cmake

set(input_option "")
if(INPUT)
  set(input_option INPUT_FILE ${INPUT})
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS} ${input_option}
                OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status)

set(failed FALSE)
if(NOT "${status}" STREQUAL "${EXPECTED_STATUS}")
  message(SEND_ERROR "exit status ${status}, expected ${EXPECTED_STATUS}")
  set(failed TRUE)
endif()
file(READ ${EXPECTED_STDOUT} expected_stdout)
if(NOT stdout STREQUAL expected_stdout)
  message(SEND_ERROR "standard output differs.\n--- expected:\n${expected_stdout}\n--- got:\n${stdout}")
  set(failed TRUE)
endif()
if(EXPECTED_STDERR)
  file(READ ${EXPECTED_STDERR} expected_stderr)
  if(NOT stderr STREQUAL expected_stderr)
    message(SEND_ERROR "standard error differs.\n--- expected:\n${expected_stderr}\n--- got:\n${stderr}")
    set(failed TRUE)
  endif()
elseif(failed)
  message(STATUS "standard error:\n${stderr}")
endif()
if(NOT failed)
  message(STATUS "output as expected")
endif()
