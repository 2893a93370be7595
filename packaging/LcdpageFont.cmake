# lcdpage_add_font(<target> HEADER <header> FONT <font file> [CHARS_FROM <text file>]
#                  [OPTIONS <option>...])
#
# Makes <header> (relative to the current build folder) from the font with
# lcdpage::convert --font and adds its folder to <target>'s include directories. OPTIONS
# go to the converter (--size 12, --chars 32-126, --font-format gfx, --for u8g2,
# --style classic, --name ...); without --name the arrays are named after the font's file and size
# ("DejaVuSans.ttf" at 12 px gives DejaVuSans_12px). CHARS_FROM takes the characters from a
# UTF-8 text file, such as the firmware's own strings, and makes the header again when it
# changes. The header is made again when the font, that file, the options or the converter
# change; a refusal fails the build and leaves the header as it was.
function(lcdpage_add_font target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER;FONT;CHARS_FROM" "OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lcdpage_add_font: unexpected arguments ${arg_UNPARSED_ARGUMENTS} "
                        "(it takes HEADER, FONT, CHARS_FROM and OPTIONS)")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "lcdpage_add_font: ${target} is not a target")
  endif()
  foreach(required HEADER FONT)
    if(NOT arg_${required})
      message(FATAL_ERROR "lcdpage_add_font: no ${required} given")
    endif()
  endforeach()
  foreach(option IN LISTS arg_OPTIONS)
    if(option MATCHES "^(--output|--font|--chars-from)(=|$)|^-o")
      message(FATAL_ERROR
        "lcdpage_add_font: OPTIONS cannot hold ${option}: the font is FONT, the characters' "
        "file CHARS_FROM and the output the HEADER")
    endif()
  endforeach()

  cmake_path(ABSOLUTE_PATH arg_HEADER BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE
             OUTPUT_VARIABLE header)
  cmake_path(ABSOLUTE_PATH arg_FONT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE font)
  set(inputs ${font})
  set(options ${arg_OPTIONS})
  if(arg_CHARS_FROM)
    cmake_path(ABSOLUTE_PATH arg_CHARS_FROM BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE characters)
    list(APPEND inputs ${characters})
    list(APPEND options --chars-from ${characters})
  endif()

  # As for pictures: the settings live in a file rewritten only when they change.
  string(MAKE_C_IDENTIFIER "${arg_HEADER}" id)
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/lcdpage/${target}-font-${id}.cmake)
  _lcdpage_quote_list(quoted_font ${font})
  _lcdpage_quote_list(quoted_options ${options})
  _lcdpage_quote_list(quoted_header ${header})
  file(GENERATE OUTPUT ${settings} CONTENT
"set(converter [==[$<TARGET_FILE:lcdpage::convert>]==])
set(header${quoted_header})
set(font${quoted_font})
set(options${quoted_options})
")

  set(run ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LcdpageFontRun.cmake)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -D LCDPAGE_SETTINGS=${settings} -P ${run}
    DEPENDS ${inputs} ${settings} ${run} $<TARGET_FILE:lcdpage::convert>
    COMMENT "Converting the font ${arg_FONT} into ${arg_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  cmake_path(GET header PARENT_PATH folder)
  target_include_directories(${target} PRIVATE ${folder})
endfunction()
