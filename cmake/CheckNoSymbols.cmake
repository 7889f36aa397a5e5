# Fails when a program holds a symbol whose demangled name matches PATTERN: a test seam the
# test copies link must not reach a shipped program.
#
#     cmake -DPROGRAM=<executable> -DPATTERN=<regular expression> [-DNM=<nm>] -P CheckNoSymbols.cmake

if(NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "CheckNoSymbols: no program at \"${PROGRAM}\"")
endif()
if(NOT NM)
    set(NM nm)
endif()
execute_process(COMMAND "${NM}" -C "${PROGRAM}" RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "CheckNoSymbols: ${NM} failed on ${PROGRAM}: ${error}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE ";" "\\;" symbols "${symbols}")
string(REPLACE "\n" ";" symbols "${symbols}")
set(found)
foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "${PATTERN}")
        string(APPEND found "\n  ${symbol}")
    endif()
endforeach()
if(found)
    message("${PROGRAM} holds symbols matching \"${PATTERN}\":${found}")
    message(FATAL_ERROR "A test seam reached ${PROGRAM}")
endif()
message(STATUS "${PROGRAM} holds no symbol matching \"${PATTERN}\"")
