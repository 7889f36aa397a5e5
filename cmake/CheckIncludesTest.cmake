# Shows that CheckIncludes.cmake catches an include across the libraries: it passes on a small
# tree whose includes all point down, and fails, naming the file, once one file includes a
# library its own does not build on.
#
#     cmake -DWORK_DIR=<scratch folder> -DSETUP_SYSTEM_PATTERN=<regex> -P CheckIncludesTest.cmake

set(check "${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake")
set(tree "${WORK_DIR}/Source")
file(REMOVE_RECURSE "${tree}")

# One file per library, each including what its library builds on.
set(log "#include \"System/Log/Log.hpp\"\n")
file(WRITE "${tree}/System/Log/Log.hpp" "#pragma once\n")
file(WRITE "${tree}/System/Runtime/Application.cpp" "#include <System/Log/Log.hpp>\n")
foreach(setup RemoteDesktop/ChildSession Device/Usb/HidOverUsb Utilities/Platform Utilities/Service
        FileSystem/Shortcut)
    file(WRITE "${tree}/System/${setup}.hpp" "#pragma once\n${log}")
endforeach()
file(WRITE "${tree}/System/Device/Usb/HidOverUsb.cpp"
    "#include \"System/Device/Usb/HidOverUsb.hpp\"\n#include \"System/Utilities/Service.hpp\"\n${log}")
file(WRITE "${tree}/Multimedia/Bitmap.hpp" "#pragma once\n${log}")
file(WRITE "${tree}/Graphics/OpenGl/GLContext.hpp" "#pragma once\n${log}")
# A relative include that points down is as good as any.
file(WRITE "${tree}/Graphics/Renderer/Renderer.hpp"
    "#pragma once\n#include \"../OpenGl/GLContext.hpp\"\n#include \"Multimedia/Bitmap.hpp\"\n")
file(WRITE "${tree}/Kelstow/Tools/Entry/ProgramEntry.hpp" "#pragma once\n${log}")
file(WRITE "${tree}/Kelstow/Tools/Snipping/Application.hpp"
    "#pragma once\n#include \"Graphics/Renderer/Renderer.hpp\"\n#include \"Kelstow/Tools/Entry/ProgramEntry.hpp\"\n")
file(WRITE "${tree}/Kelstow/Tools/Setup/Application.hpp"
    "#pragma once\n#include \"Graphics/OpenGl/GLContext.hpp\"\n#include \"Kelstow/Tools/Entry/ProgramEntry.hpp\"\n"
    "#include \"System/Device/Usb/HidOverUsb.hpp\"\n")

function(run_check expect_failure planted)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -DSETUP_SYSTEM_PATTERN=${SETUP_SYSTEM_PATTERN} -P "${check}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expect_failure)
        if(result EQUAL 0 OR NOT output MATCHES "(^|\n)${planted}: includes ")
            message(FATAL_ERROR "The check missed the include in ${planted}:\n${output}")
        endif()
    elseif(NOT result EQUAL 0)
        message(FATAL_ERROR "The check failed a tree whose includes all point down:\n${output}")
    endif()
endfunction()

run_check(FALSE "")

# One include across the libraries at a time, each on the clean tree: "<file>|<header>", with
# "<" after the header for an include written with angle brackets.
foreach(case
        # Up the layers.
        "System/Log/Planted.hpp|Multimedia/Bitmap.hpp"
        "Multimedia/Planted.cpp|Graphics/Renderer/Renderer.hpp"
        "Graphics/OpenGl/Planted.cpp|Multimedia/Bitmap.hpp"
        "Graphics/Renderer/Planted.cpp|Kelstow/Tools/Snipping/Application.hpp"
        "Kelstow/Tools/Entry/Planted.cpp|Kelstow/Tools/Snipping/Application.hpp"
        # Written with angle brackets.
        "System/Log/Planted.hpp|Multimedia/Bitmap.hpp|<"
        "Multimedia/Planted.cpp|Graphics/Renderer/Renderer.hpp|<"
        "Kelstow/Tools/Setup/Planted.cpp|Graphics/Renderer/Renderer.hpp|<"
        # Into the setup tool's own parts of System, from a file of any library but the setup tool's.
        "System/Log/Planted.cpp|System/RemoteDesktop/ChildSession.hpp"
        "System/Runtime/Planted.hpp|System/Device/Usb/HidOverUsb.hpp"
        "System/Device/Planted.cpp|System/Utilities/Platform.hpp"
        "System/Utilities/Planted.cpp|System/Utilities/Service.hpp"
        "System/FileSystem/Planted.cpp|System/FileSystem/Shortcut.hpp"
        "Graphics/Renderer/Planted.cpp|System/Device/Usb/HidOverUsb.hpp"
        "Kelstow/Tools/Snipping/Planted.cpp|System/Device/Usb/HidOverUsb.hpp"
        "Kelstow/Tools/Entry/Planted.cpp|System/Utilities/Service.hpp"
        # Between the two programs.
        "Kelstow/Tools/Snipping/Planted.cpp|Kelstow/Tools/Setup/Application.hpp"
        "Kelstow/Tools/Setup/Planted.cpp|Kelstow/Tools/Snipping/Application.hpp"
        # Relative to the including file, up the layers or out of the source folder.
        "System/Log/Logger.cpp|../../Multimedia/Bitmap.hpp"
        "Multimedia/Planted.cpp|./../Graphics/Renderer/Renderer.hpp"
        "Kelstow/Tools/Entry/Planted.cpp|../Snipping/Application.hpp"
        "System/Log/Planted.cpp|../../../Tests/Support/Planted.hpp")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 planted)
    list(GET case 1 header)
    list(LENGTH case fields)
    if(fields GREATER 2)
        set(written "<${header}>")
    else()
        set(written "\"${header}\"")
    endif()
    file(WRITE "${tree}/${planted}" "#pragma once\n  #  include ${written} // planted\n")
    run_check(TRUE "${planted}")
    file(REMOVE "${tree}/${planted}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
