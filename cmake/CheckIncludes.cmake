# Fails when a source includes a header of a library that its own library does not build on.
# The libraries follow the folders, and each may include what CMakeLists.txt links it with:
#
#     System          System/ and Modules/, but for its setup-only parts   nothing else
#     SetupSystem     the setup-only parts of System (SETUP_SYSTEM_PATTERN) System
#     Multimedia      Multimedia/                                          System
#     GraphicsOpenGl  Graphics/OpenGl/                                     System
#     Graphics        the rest of Graphics/                                GraphicsOpenGl, Multimedia, System
#     ProgramEntry    Kelstow/Tools/Entry/                                 System
#     Pallwick        Kelstow/Tools/Snipping/                              ProgramEntry, Graphics and below
#     Tessaly         Kelstow/Tools/Setup/                                 ProgramEntry, SetupSystem, GraphicsOpenGl, System
#     Kelstow         the rest of Kelstow/                                 Graphics and below
#
# Quoted and angle-bracket includes are checked alike, each resolved as the compiler finds it: a
# quoted one first beside the including file, then below SOURCE_DIR. One that climbs out of
# SOURCE_DIR fails the check; a header under none of these folders is not ours and is left alone.
#
#     cmake -DSOURCE_DIR=<the Source folder> -DSETUP_SYSTEM_PATTERN=<regex> -P CheckIncludes.cmake
#
# SETUP_SYSTEM_PATTERN is the expression CMakeLists.txt picks the setup-only System sources
# with, matched against "/<path below SOURCE_DIR>".

cmake_minimum_required(VERSION 3.25)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "CheckIncludes: SOURCE_DIR \"${SOURCE_DIR}\" is not a folder")
endif()
if(NOT SETUP_SYSTEM_PATTERN)
    message(FATAL_ERROR "CheckIncludes: SETUP_SYSTEM_PATTERN is not set")
endif()

set(depends_System "")
set(depends_SetupSystem System)
set(depends_Multimedia System)
set(depends_GraphicsOpenGl System)
set(depends_Graphics GraphicsOpenGl Multimedia System)
set(depends_ProgramEntry System)
set(depends_Pallwick ProgramEntry Graphics GraphicsOpenGl Multimedia System)
set(depends_Tessaly ProgramEntry SetupSystem GraphicsOpenGl System)
set(depends_Kelstow Graphics GraphicsOpenGl Multimedia System)

# The library a path under SOURCE_DIR belongs to; empty for none of ours.
function(orvia_library_of path library_out)
    set(library "")
    if("/${path}" MATCHES "${SETUP_SYSTEM_PATTERN}")
        set(library SetupSystem)
    elseif(path MATCHES "^(System|Modules)/")
        set(library System)
    elseif(path MATCHES "^Multimedia/")
        set(library Multimedia)
    elseif(path MATCHES "^Graphics/OpenGl/")
        set(library GraphicsOpenGl)
    elseif(path MATCHES "^Graphics/")
        set(library Graphics)
    elseif(path MATCHES "^Kelstow/Tools/Entry/")
        set(library ProgramEntry)
    elseif(path MATCHES "^Kelstow/Tools/Snipping/")
        set(library Pallwick)
    elseif(path MATCHES "^Kelstow/Tools/Setup/")
        set(library Tessaly)
    elseif(path MATCHES "^Kelstow/")
        set(library Kelstow)
    endif()
    set(${library_out} "${library}" PARENT_SCOPE)
endfunction()

# The path below SOURCE_DIR that an include of FILE names: a quoted header that lies beside the
# including file is that one, any other is looked for below SOURCE_DIR (the include folder).
function(orvia_resolve_include file opening header resolved_out)
    get_filename_component(folder "${file}" DIRECTORY)
    set(beside "${header}")
    if(NOT folder STREQUAL "")
        set(beside "${folder}/${header}")
    endif()
    if(opening STREQUAL "\"" AND EXISTS "${SOURCE_DIR}/${beside}")
        cmake_path(SET resolved NORMALIZE "${beside}")
    else()
        cmake_path(SET resolved NORMALIZE "${header}")
    endif()
    set(${resolved_out} "${resolved}" PARENT_SCOPE)
endfunction()

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.h")
list(SORT files)
set(violations 0)
foreach(file ${files})
    orvia_library_of("${file}" from)
    if(from STREQUAL "")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "${include_pattern}")
    foreach(line ${includes})
        string(REGEX MATCH "${include_pattern}" line "${line}")
        set(opening "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        if(opening STREQUAL "<")
            set(written "<${header}>")
        else()
            set(written "\"${header}\"")
        endif()
        orvia_resolve_include("${file}" "${opening}" "${header}" resolved)
        if(resolved MATCHES "^\\.\\.(/|$)")
            message("${file}: includes ${written}: it leaves the source folder")
            math(EXPR violations "${violations} + 1")
            continue()
        endif()
        orvia_library_of("${resolved}" to)
        if(to STREQUAL "" OR to STREQUAL from OR to IN_LIST depends_${from})
            continue()
        endif()
        message("${file}: includes ${written}: ${from} may not depend on ${to}")
        math(EXPR violations "${violations} + 1")
    endforeach()
endforeach()

if(violations GREATER 0)
    message(FATAL_ERROR "${violations} include(s) reach a library their own does not build on")
endif()
list(LENGTH files count)
message(STATUS "${count} files include only their own library or those it builds on")
