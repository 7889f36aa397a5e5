# Lists the cases of a test executable and writes the CTest tests that run them, a few cases to a
# test, in the order the executable lists them. Run after each link of the executable:
#
#     cmake -DEXECUTABLE=<path> -DNAME=<test name prefix> -DOUTPUT=<file> -DBATCH_SIZE=<n>
#           -DWORKING_DIR=<dir> -DTIMEOUT=<s> -DENVIRONMENT=<VAR=value> -DFIXTURE=<name>
#           -DSKIPPED_STATUS=<n> [-DLONG_CASES=<case>=<seconds>,...] -P TestBatches.cmake
#
# Each test is <NAME>/<i> and runs its cases with --gtest_filter. A test all of whose cases skip
# shows as skipped, by the exit status SKIPPED_STATUS that the test executables' main gives such a
# run: any other failing exit, a leak found at exit included, fails it whatever skipped. One whose
# cases partly skip passes, and its output names the skipped ones. A
# case of LONG_CASES has a test of its own, whose COST makes a run that ctest has not timed yet
# start it first.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests
    WORKING_DIRECTORY ${WORKING_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# The listing: a line per suite ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), then an
# indented line per case ("  Case" or "  Case/0  # GetParam() = ...").
set(cases)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line ${lines})
    if(line MATCHES "^([^ #][^ ]*\\.)")
        set(suite ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  ([^ #]+)")
        list(APPEND cases "${suite}${CMAKE_MATCH_1}")
    endif()
endforeach()

set(long_cases)
string(REPLACE "," ";" long_entries "${LONG_CASES}")
foreach(entry ${long_entries})
    string(REGEX REPLACE "=.*" "" case "${entry}")
    if(case IN_LIST cases)
        list(REMOVE_ITEM cases "${case}")
        list(APPEND long_cases "${entry}")
    endif()
endforeach()

set(script "")
set(index 0)
function(add_batch batch cost)
    math(EXPR number "${index} + 1")
    set(index ${number} PARENT_SCOPE)
    string(REPLACE ";" ":" filter "${batch}")
    set(properties "TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENVIRONMENT}]==] FIXTURES_REQUIRED ${FIXTURE}"
        " WORKING_DIRECTORY [==[${WORKING_DIR}]==] SKIP_RETURN_CODE ${SKIPPED_STATUS}"
        # A filter that no longer names a case (a listing older than the executable) runs none.
        " FAIL_REGULAR_EXPRESSION [==[\\[==========\\] 0 tests from]==]")
    if(cost)
        string(APPEND properties " COST ${cost}")
    endif()
    string(JOIN "" properties ${properties})
    string(APPEND script "add_test([==[${NAME}/${number}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${NAME}/${number}]==] PROPERTIES ${properties})\n")
    set(script "${script}" PARENT_SCOPE)
endfunction()

foreach(entry ${long_cases})
    string(REGEX REPLACE "=.*" "" case "${entry}")
    string(REGEX REPLACE ".*=" "" cost "${entry}")
    add_batch("${case}" ${cost})
endforeach()
set(batch)
foreach(case ${cases})
    list(APPEND batch "${case}")
    list(LENGTH batch count)
    if(count EQUAL BATCH_SIZE)
        add_batch("${batch}" "")
        set(batch)
    endif()
endforeach()
if(batch)
    add_batch("${batch}" "")
endif()

file(WRITE ${OUTPUT} "${script}")
