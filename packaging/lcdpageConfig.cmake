# lcdpage::convert, the installed converter, and lcdpage_add_pictures().
include(${CMAKE_CURRENT_LIST_DIR}/lcdpageTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LcdpagePictures.cmake)
