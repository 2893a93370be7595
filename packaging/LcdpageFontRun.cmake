# The build step of lcdpage_add_font(): cmake -D LCDPAGE_SETTINGS=<file> -P <this file>.
# The converter replaces the header only once the whole text is written.
cmake_minimum_required(VERSION 3.20)
include(${LCDPAGE_SETTINGS})

cmake_path(GET header PARENT_PATH folder)
file(MAKE_DIRECTORY ${folder})
# A refusal's next step then names OPTIONS and the function's arguments, not the command line.
set(ENV{LCDPAGE_CALLER} cmake)
execute_process(COMMAND ${converter} --font ${font} ${options} -o ${header}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lcdpage-convert refused the font for ${header}")
endif()
