# SPDX-License-Identifier: BSD-2-Clause-Patent
# Tests keep their scratch files in the build tree (TMPDIR), never in /tmp or the source tree, and
# Python writes no byte code beside the scripts. The scratch fixture's two tests bracket a preset's
# tests: scratch.before empties the folder and lists the source tree, scratch.after fails when a test
# left a file in either.
set(PTP_TEST_SCRATCH ${CMAKE_BINARY_DIR}/test-scratch)
set(PTP_TEST_ENVIRONMENT TMPDIR=${PTP_TEST_SCRATCH} PYTHONDONTWRITEBYTECODE=1)

function(ptp_scratch_fixture)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(STEP IN ITEMS before after)
    add_test(NAME scratch.${STEP} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/test_scratch.py ${STEP}
                                          ${PROJECT_SOURCE_DIR} ${PTP_TEST_SCRATCH})
  endforeach()
  set_tests_properties(scratch.before PROPERTIES FIXTURES_SETUP scratch LABELS unit)
  set_tests_properties(scratch.after PROPERTIES FIXTURES_CLEANUP scratch LABELS unit)
endfunction()

# Every test of the calling folder so far runs inside the fixture, with its environment.
function(ptp_scratch_tests)
  get_property(TESTS DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM TESTS scratch.before scratch.after)
  if(TESTS)
    set_property(TEST ${TESTS} APPEND PROPERTY ENVIRONMENT ${PTP_TEST_ENVIRONMENT})
    set_property(TEST ${TESTS} APPEND PROPERTY FIXTURES_REQUIRED scratch)
  endif()
endfunction()
