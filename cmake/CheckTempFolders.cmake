# Finds what the tests of one build left behind. Each test process keeps its temporary folders
# inside one folder, orvia-test-RUN-PID-XXXXXX, that it removes when it ends: such a folder whose
# process has gone was left behind. So was an error report in the tests' working folder.
# "prepare" removes what earlier runs left; "check" fails, naming them, when this run left any.
# Folders of other builds, and of processes still running, are never counted.
#
#     cmake -DMODE=prepare|check -DRUN=<build tag> -DWORKING_DIR=<tests' folder> -P CheckTempFolders.cmake

if("$ENV{TMPDIR}" STREQUAL "")
    set(temp /tmp)
else()
    set(temp "$ENV{TMPDIR}")
endif()

set(left)
file(GLOB folders LIST_DIRECTORIES true "${temp}/orvia-test-${RUN}-*")
foreach(folder ${folders})
    get_filename_component(name "${folder}" NAME)
    if(name MATCHES "^orvia-test-${RUN}-([0-9]+)-")
        if(NOT EXISTS "/proc/${CMAKE_MATCH_1}")
            list(APPEND left "${folder}")
        endif()
    endif()
endforeach()
file(GLOB reports "${WORKING_DIR}/ERROR_*.log" "${WORKING_DIR}/*_ERROR_*.log")
list(APPEND left ${reports})

if(MODE STREQUAL "prepare")
    if(left)
        file(REMOVE_RECURSE ${left})
    endif()
elseif(left)
    list(JOIN left "\n  " listed)
    message(FATAL_ERROR "The tests left behind:\n  ${listed}")
endif()
