# The build step of lcdpage_add_pictures(): cmake -D LCDPAGE_SETTINGS=<file> -P <this file>.
# Converts the pictures one by one and writes the header only when every one converted.
include(${LCDPAGE_SETTINGS})

set(text "")
set(first TRUE)
foreach(picture name IN ZIP_LISTS pictures names)
  execute_process(COMMAND ${converter} ${options} --name ${name} -- ${picture}
                  OUTPUT_VARIABLE block RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lcdpage-convert refused ${picture}")
  endif()
  if(first)
    set(first FALSE)
  else()
    string(REGEX REPLACE "#include <avr/pgmspace.h>\r?\n" "" block "${block}")
    if(block MATCHES "\r\n")
      string(APPEND text "\r\n")
    else()
      string(APPEND text "\n")
    endif()
  endif()
  string(APPEND text "${block}")
endforeach()

file(WRITE ${header}.part "${text}")
file(RENAME ${header}.part ${header})
