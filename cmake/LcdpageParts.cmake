# The parts of a build beside the converter: the window, the tests, the benchmarks, the web
# page. Each is an option, on by default when what it needs is installed: the first
# configure of a build folder looks and keeps the answer in the cache. A part asked for
# (-D<option>=ON, or on from an earlier configure) whose needs are missing stops the
# configure, naming the Debian packages to install. A part turned off is not looked for at
# all, so that a packager or a firmware build can take the converter alone.

# Each lcdpage_needs_<part>() sets `missing` in its caller to the Debian packages of what
# the part needs and does not find.
function(lcdpage_needs_window)
  set(packages)
  find_package(Qt6 QUIET COMPONENTS Gui Widgets Concurrent)
  if(NOT Qt6_FOUND)
    list(APPEND packages qt6-base-dev)
  endif()
  # The window's icons are rendered from its SVG.
  find_program(LCDPAGE_RSVG_CONVERT rsvg-convert)
  if(NOT LCDPAGE_RSVG_CONVERT)
    list(APPEND packages librsvg2-bin)
  endif()
  set(missing ${packages} PARENT_SCOPE)
endfunction()

function(lcdpage_needs_tests)
  set(packages)
  find_package(GTest QUIET)
  if(NOT TARGET GTest::gtest)
    list(APPEND packages libgtest-dev)
  endif()
  if(NOT TARGET GTest::gmock)
    list(APPEND packages libgmock-dev)
  endif()
  # The firmware tests drive simavr's SSD1306 through its library.
  find_library(SIMAVR_LIBRARY simavr)
  find_library(SIMAVR_PARTS_LIBRARY simavrparts)
  find_path(SIMAVR_INCLUDE_DIR sim_avr.h PATH_SUFFIXES simavr)
  if(NOT SIMAVR_LIBRARY OR NOT SIMAVR_PARTS_LIBRARY OR NOT SIMAVR_INCLUDE_DIR)
    list(APPEND packages libsimavr-dev)
  endif()
  set(missing ${packages} PARENT_SCOPE)
endfunction()

function(lcdpage_needs_bench)
  set(packages)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    list(APPEND packages libbenchmark-dev)
  endif()
  set(missing ${packages} PARENT_SCOPE)
endfunction()

function(lcdpage_needs_web)
  set(packages)
  find_program(LCDPAGE_EMCMAKE emcmake)
  if(NOT LCDPAGE_EMCMAKE)
    list(APPEND packages emscripten)
  endif()
  find_program(LCDPAGE_NODE node)
  if(NOT LCDPAGE_NODE)
    list(APPEND packages nodejs)
  endif()
  set(missing ${packages} PARENT_SCOPE)
endfunction()

# lcdpage_part(<option> <part> <what it is>): <part> names lcdpage_needs_<part>().
function(lcdpage_part option part description)
  if(DEFINED CACHE{${option}} AND NOT ${option})
    message(STATUS "Building without ${description}: ${option} is OFF")
    return()
  endif()
  cmake_language(CALL lcdpage_needs_${part})
  list(JOIN missing " " packages)
  if(missing AND DEFINED CACHE{${option}})
    message(FATAL_ERROR "${option} is ON, but what ${description} needs is not installed: "
                        "apt install ${packages}, or configure with -D${option}=OFF")
  elseif(missing)
    message(STATUS "Building without ${description}, for want of ${packages}: once they "
                   "are installed, -D${option}=ON builds ${description}")
  endif()
  if(missing)
    option(${option} "Build ${description}" OFF)
  else()
    option(${option} "Build ${description}" ON)
  endif()
endfunction()

lcdpage_part(LCDPAGE_BUILD_WINDOW window "the window lcdpage")
lcdpage_part(LCDPAGE_BUILD_TESTS tests "the tests")
lcdpage_part(LCDPAGE_BUILD_BENCH bench "the benchmarks")
# The sanitizer build leaves the page out: emscripten builds it in a tree of its own, which
# the sanitizers do not reach.
if(NOT LCDPAGE_SANITIZE)
  lcdpage_part(LCDPAGE_BUILD_WEB web "the web page")
endif()
