# lcdpage_add_pictures(<target> HEADER <header> PICTURES <picture>... [OPTIONS <option>...])
#
# Makes <header> (relative to the current build folder) from the pictures with
# lcdpage::convert and adds its folder to <target>'s include directories. The header
# holds one block per picture in the order given, separated by an empty line, with
# <avr/pgmspace.h> included once. Each array is named after its file: "my-logo.bmp" gives
# my_logo and MY_LOGO_WIDTH, "2x.bmp" gives image_2x, by the converter's own rule
# (--name-from-file). OPTIONS go to the converter (--display ssd1306, --style classic, ...);
# without --style the arrays are static const unsigned char NAME[] PROGMEM.
# The header is made again when a picture, the options or the converter change; a refused
# picture, or two whose names would clash, fails the build and leaves the header as it was.

# Each value as a bracket argument, so that spaces, quotes and backslashes reach the
# converter as they were given.
function(_lcdpage_quote_list result)
  set(quoted "")
  foreach(value IN LISTS ARGN)
    if(value MATCHES "]==]")
      message(FATAL_ERROR "lcdpage_add_pictures: cannot pass '${value}'")
    endif()
    string(APPEND quoted " [==[${value}]==]")
  endforeach()
  set(${result} "${quoted}" PARENT_SCOPE)
endfunction()

function(lcdpage_add_pictures target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER" "PICTURES;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lcdpage_add_pictures: unexpected arguments ${arg_UNPARSED_ARGUMENTS} "
                        "(it takes HEADER, PICTURES and OPTIONS)")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "lcdpage_add_pictures: ${target} is not a target")
  endif()
  if(NOT arg_HEADER)
    message(FATAL_ERROR "lcdpage_add_pictures: no HEADER given")
  endif()
  if(NOT arg_PICTURES)
    message(FATAL_ERROR "lcdpage_add_pictures: no PICTURES given")
  endif()
  foreach(option IN LISTS arg_OPTIONS)
    if(option MATCHES "^(--name|--output)(=|$)|^-o")
      message(FATAL_ERROR
        "lcdpage_add_pictures: OPTIONS cannot hold ${option}: the arrays are named after "
        "their files and the output is the HEADER")
    endif()
  endforeach()

  cmake_path(ABSOLUTE_PATH arg_HEADER BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE
             OUTPUT_VARIABLE header)
  set(pictures)
  foreach(picture IN LISTS arg_PICTURES)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND pictures ${picture})
  endforeach()

  # The settings live in a file that is rewritten only when they change, so that a new
  # option list makes the header again under every generator.
  string(MAKE_C_IDENTIFIER "${arg_HEADER}" id)
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/lcdpage/${target}-${id}.cmake)
  _lcdpage_quote_list(quoted_pictures ${pictures})
  _lcdpage_quote_list(quoted_options ${arg_OPTIONS})
  _lcdpage_quote_list(quoted_header ${header})
  file(GENERATE OUTPUT ${settings} CONTENT
"set(converter [==[$<TARGET_FILE:lcdpage::convert>]==])
set(header${quoted_header})
set(pictures${quoted_pictures})
set(options${quoted_options})
")

  set(run ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LcdpagePicturesRun.cmake)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -D LCDPAGE_SETTINGS=${settings} -P ${run}
    DEPENDS ${pictures} ${settings} ${run} $<TARGET_FILE:lcdpage::convert>
    COMMENT "Converting pictures into ${arg_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  cmake_path(GET header PARENT_PATH folder)
  target_include_directories(${target} PRIVATE ${folder})
endfunction()
