# Shows that CheckIncludes.cmake catches an upward include: it passes on a small tree whose
# includes point down, and fails, naming the file, once one header includes a layer above.
#
#     cmake -DWORK_DIR=<scratch folder> -P CheckIncludesTest.cmake

set(check "${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake")
set(tree "${WORK_DIR}/Source")
file(REMOVE_RECURSE "${tree}")
file(WRITE "${tree}/System/Log/Log.hpp" "#pragma once\n")
file(WRITE "${tree}/Multimedia/Bitmap.hpp" "#pragma once\n#include \"System/Log/Log.hpp\"\n")
file(WRITE "${tree}/Graphics/OpenGl/GLContext.hpp" "#pragma once\n#include \"System/Log/Log.hpp\"\n")
file(WRITE "${tree}/Graphics/Renderer/Renderer.hpp"
    "#pragma once\n#include \"Graphics/OpenGl/GLContext.hpp\"\n#include \"Multimedia/Bitmap.hpp\"\n")
file(WRITE "${tree}/Kelstow/Tools/Snipping/Application.cpp" "#include \"Graphics/Renderer/Renderer.hpp\"\n")

function(run_check expect_failure planted)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${check}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expect_failure)
        if(result EQUAL 0 OR NOT output MATCHES "${planted}")
            message(FATAL_ERROR "The check missed the upward include in ${planted}:\n${output}")
        endif()
    elseif(NOT result EQUAL 0)
        message(FATAL_ERROR "The check failed a tree whose includes all point down:\n${output}")
    endif()
endfunction()

run_check(FALSE "")

# One upward include at a time, each on the clean tree.
foreach(case
        "System/Log/Planted.hpp|Multimedia/Bitmap.hpp"
        "Multimedia/Planted.cpp|Graphics/Renderer/Renderer.hpp"
        "Graphics/OpenGl/Planted.cpp|Multimedia/Bitmap.hpp"
        "Graphics/Renderer/Planted.cpp|Kelstow/Tools/Snipping/Application.hpp")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 planted)
    list(GET case 1 header)
    file(WRITE "${tree}/${planted}" "#pragma once\n  #  include \"${header}\" // upward\n")
    run_check(TRUE "${planted}")
    file(REMOVE "${tree}/${planted}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
