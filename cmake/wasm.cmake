# WebAssembly through Debian's emscripten: its own CMake platform file (the one emcmake
# passes), found from the compiler's configuration so no path is written in here.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE VORTICA_EMSCRIPTEN_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE em_config_result)
if(NOT em_config_result EQUAL 0 OR NOT VORTICA_EMSCRIPTEN_ROOT)
  message(FATAL_ERROR "em-config not found: install Debian's emscripten (bash tools/install-deps.sh)")
endif()
include(${VORTICA_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# The compiler's JavaScript parts need acorn, which Debian installs outside node's own path;
# the launchers give every compile and link step that path, not just this configure run.
set(VORTICA_EM_ENV env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${VORTICA_EM_ENV})
set(CMAKE_CXX_COMPILER_LAUNCHER ${VORTICA_EM_ENV})
set(CMAKE_C_LINKER_LAUNCHER ${VORTICA_EM_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${VORTICA_EM_ENV})
set(ENV{NODE_PATH} /usr/share/nodejs)
