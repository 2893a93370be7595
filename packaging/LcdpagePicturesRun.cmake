# The build step of lcdpage_add_pictures(): cmake -D LCDPAGE_SETTINGS=<file> -P <this file>.
# One run of the converter makes the whole header and replaces it only when every picture
# converted. It names several arrays after their files itself; a single picture would be
# "image", so it is given its name.
cmake_minimum_required(VERSION 3.20)
include(${LCDPAGE_SETTINGS})

cmake_path(GET header PARENT_PATH folder)
file(MAKE_DIRECTORY ${folder})
set(naming "")
list(LENGTH pictures count)
if(count EQUAL 1)
  set(naming --name ${names})
endif()
execute_process(COMMAND ${converter} ${options} ${naming} -o ${header} -- ${pictures}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lcdpage-convert refused the pictures for ${header}")
endif()
