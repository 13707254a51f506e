# Runs ofxrender as a script does and checks what it leaves behind:
#   cmake -DOFXRENDER=PATH -DFOLDER=PATH -DEXIT=N [-DFILES=NAME;...] [-DMESSAGE=TEXT] -P ofxrender_files.cmake -- ARGS...
# ARGS run in FOLDER, made anew and empty. The test passes when ofxrender exits with N, FOLDER then holds
# exactly FILES (none when FILES is empty) and its standard error holds MESSAGE when one is given.
cmake_minimum_required(VERSION 3.20)

set(args)
set(collect FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(collect)
    list(APPEND args "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(collect TRUE)
  endif()
endforeach()

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND "${OFXRENDER}" ${args}
                WORKING_DIRECTORY "${FOLDER}"
                RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status STREQUAL "${EXIT}")
  message(FATAL_ERROR "ofxrender ${args}: exit status ${status}, expected ${EXIT}; stderr: ${err}")
endif()
if(DEFINED MESSAGE AND NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "ofxrender ${args}: stderr does not say '${MESSAGE}': ${err}")
endif()
file(GLOB left RELATIVE "${FOLDER}" "${FOLDER}/*" "${FOLDER}/.*")
list(SORT left)
set(expected ${FILES})
list(SORT expected)
if(NOT "${left}" STREQUAL "${expected}")
  message(FATAL_ERROR "ofxrender ${args}: left '${left}' in its folder, expected '${expected}'")
endif()
