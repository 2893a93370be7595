# The build step of lcdpage_add_pictures(): cmake -D LCDPAGE_SETTINGS=<file> -P <this file>.
# One run of the converter makes the whole header and replaces it only when every picture
# converted. Every array is named after its file, a single picture's too.
cmake_minimum_required(VERSION 3.20)
include(${LCDPAGE_SETTINGS})

cmake_path(GET header PARENT_PATH folder)
file(MAKE_DIRECTORY ${folder})
# A refusal's next step then names OPTIONS and the function's arguments, not the command line.
set(ENV{LCDPAGE_CALLER} cmake)
execute_process(COMMAND ${converter} ${options} --name-from-file -o ${header} -- ${pictures}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lcdpage-convert refused the pictures for ${header}")
endif()
