# lcdpage::convert, the installed converter, and lcdpage_add_pictures().
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "lcdpage needs CMake 3.20 or newer")
endif()
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/lcdpageTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LcdpagePictures.cmake)
cmake_policy(POP)
