# The build step of lcdpage_add_pictures(): cmake -D LCDPAGE_SETTINGS=<file> -P <this file>.
# Converts the pictures one by one and writes the header only when every one converted.
cmake_minimum_required(VERSION 3.25)
include(${LCDPAGE_SETTINGS})

set(text "")
foreach(picture name IN ZIP_LISTS pictures names)
  execute_process(COMMAND ${converter} ${options} --name ${name} -- ${picture}
                  OUTPUT_VARIABLE block RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lcdpage-convert refused ${picture}")
  endif()
  if(NOT text STREQUAL "")
    string(REPLACE "#include <avr/pgmspace.h>\n" "" block "${block}")
    string(APPEND text "\n")
  endif()
  string(APPEND text "${block}")
endforeach()

# CMake reads a process's output with LF line ends whatever it wrote.
if("--crlf" IN_LIST options)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${header}.part "${text}")
file(RENAME ${header}.part ${header})
