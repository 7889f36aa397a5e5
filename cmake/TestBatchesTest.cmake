# Shows how CTest reports the tests that TestBatches.cmake writes: a batch whose cases all skip is
# skipped when its process ends cleanly and fails when it does not (a crash at exit; in a
# sanitizer build a leak found at exit too), and a batch that skips only some cases passes.
#
#     cmake -DPROGRAM=<SkippedCasesProgram> -DWORK_DIR=<scratch folder> -DSKIPPED_STATUS=<n>
#           -DSANITIZE=<ON|OFF> -P TestBatchesTest.cmake

set(batches "${CMAKE_CURRENT_LIST_DIR}/TestBatches.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# <way out>|<cases, ':' between them>|<what ctest reports>
set(cases
    "clean|SkippedCases.SkipsFirst:SkippedCases.SkipsSecond|Skipped"
    "crash|SkippedCases.SkipsFirst:SkippedCases.SkipsSecond|Failed"
    "clean|SkippedCases.SkipsFirst:SkippedCases.Passes|Passed")
if(SANITIZE)
    list(APPEND cases "leak|SkippedCases.SkipsFirst:SkippedCases.SkipsSecond|Failed")
endif()

foreach(case ${cases})
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 exit)
    list(GET case 1 filter)
    list(GET case 2 expected)
    # TestBatches.cmake takes every case the executable lists: a wrapper lists only this batch's.
    set(folder "${WORK_DIR}/${exit}-${expected}")
    file(MAKE_DIRECTORY "${folder}")
    set(wrapper "${folder}/program")
    file(WRITE "${wrapper}"
        "#!/bin/sh\nexport ORVIA_SKIPPED_CASES_EXIT=${exit}\n"
        "exec '${PROGRAM}' --gtest_filter='${filter}' \"$@\"\n")
    file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -DEXECUTABLE=${wrapper} -DNAME=Batch -DOUTPUT=${folder}/tests.cmake -DBATCH_SIZE=8
                -DWORKING_DIR=${folder} -DTIMEOUT=120 -DENVIRONMENT=ORVIA_UNUSED=1 -DFIXTURE=None
                -DSKIPPED_STATUS=${SKIPPED_STATUS} -P "${batches}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "TestBatches.cmake failed on ${exit} ${filter}:\n${output}")
    endif()
    file(WRITE "${folder}/CTestTestfile.cmake" "include([==[${folder}/tests.cmake]==])\n")
    execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --output-on-failure WORKING_DIRECTORY "${folder}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # ctest's closing lines: a list of the tests that did not run (skipped ones among them), or
    # of those that failed, each line naming the test and why.
    if(expected STREQUAL "Skipped")
        set(pattern "did not run:[^\n]*\n[^\n]*Batch/1 \\(Skipped\\)")
    elseif(expected STREQUAL "Failed")
        set(pattern "tests FAILED:[^\n]*\n[^\n]*Batch/1 ")
    else()
        set(pattern "100% tests passed, 0 tests failed out of 1\n")
    endif()
    if(expected STREQUAL "Passed" AND output MATCHES "did not run")
        set(pattern "a pass, not a skip")
    endif()
    if(NOT output MATCHES "${pattern}")
        message(FATAL_ERROR "A batch of ${filter} ending '${exit}' was not ${expected}:\n${output}")
    endif()
    message(STATUS "${filter}, ending '${exit}': ${expected}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
