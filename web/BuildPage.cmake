# Run by the web target (cmake -P): the libraries, then the page's own tree, configured
# once; its build finds every change of the sources from then on.

# Debian's emscripten loads Debian's Node modules (acorn), which a Node from elsewhere does
# not look for.
set(ENV{NODE_PATH} "/usr/share/nodejs")
set(ENV{PKG_CONFIG_LIBDIR} "${LIBRARIES_DIR}/prefix/lib/pkgconfig")
# The outer make's job slots do not reach this far; the page's build takes its own.
set(ENV{MAKEFLAGS} "")
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(jobs GREATER 8)
  set(jobs 8)
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

run(${SOURCE_DIR}/scripts/build-web-libraries ${LIBRARIES_DIR})
if(NOT EXISTS ${WASM_DIR}/CMakeCache.txt)
  # Configuring runs test programs, whose loader takes a newer Node's fetch for its own
  # and fails unless fetch is off; emcmake's way of running them passes a flag that newer
  # Nodes refuse.
  run(${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WASM_DIR} -DLCDPAGE_WEB=ON
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH=${LIBRARIES_DIR}/prefix
      "-DCMAKE_CROSSCOMPILING_EMULATOR=${NODE}\;--no-experimental-fetch"
      -DLCDPAGE_WEB_OUTPUT=${OUTPUT_DIR})
endif()
run(${CMAKE_COMMAND} --build ${WASM_DIR} --target lcdpage_web -j ${jobs})
