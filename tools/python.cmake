# VELMO_PYTHON: a Python 3 interpreter that can import numpy, for the sample-shoot
# generator and what runs it (end-to-end tests, the shoot benchmark). The first
# python3 on PATH may be a private interpreter without numpy, so each candidate
# is tried until one imports it.
#
#   include(${PROJECT_SOURCE_DIR}/tools/python.cmake)
#   if(VELMO_PYTHON) add_test(NAME x COMMAND ${VELMO_PYTHON} script.py) endif()
include_guard(GLOBAL)

function(velmo_python_has_numpy result candidate)
  execute_process(COMMAND ${candidate} -c "import numpy"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

find_program(VELMO_PYTHON NAMES python3 VALIDATOR velmo_python_has_numpy
             DOC "Python 3 with numpy, for the sample-shoot generator")
if(NOT VELMO_PYTHON)
  message(WARNING "No python3 with numpy found: the end-to-end tests and the shoot benchmark are left out")
endif()
