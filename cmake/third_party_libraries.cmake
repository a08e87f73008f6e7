# giflib and libpng for the hosts' GIF and PNG files.
#
# Natively they come from the system (find_package). A cross toolchain has neither, so they
# are built here as static libraries from Debian's source packages, which
# tools/install-deps.sh unpacks into VORTICA_THIRD_PARTY_SRC (NAME/ per package). zlib comes
# from the toolchain when it has one (Debian's libz-mingw-w64-dev for mingw), else from
# Debian's zlib source too. Either way the targets are GIF::GIF and PNG::PNG, and
# VORTICA_HAVE_GIF_LIBRARY / VORTICA_HAVE_PNG_LIBRARY say whether they exist.

set(VORTICA_THIRD_PARTY_SRC "${CMAKE_SOURCE_DIR}/out/third_party-src" CACHE PATH
    "Debian source packages of giflib, libpng and zlib (unpacked by tools/install-deps.sh)")

set(VORTICA_HAVE_GIF_LIBRARY OFF)
set(VORTICA_HAVE_PNG_LIBRARY OFF)

# Third-party code compiles with its own warnings left alone.
function(vortica_third_party_library name)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND "${ARG_DIR}/")
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} SYSTEM PUBLIC "${ARG_DIR}")
  target_compile_options(${name} PRIVATE -w)
  set_target_properties(${name} PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GIF QUIET)
  find_package(PNG QUIET)
  set(VORTICA_HAVE_GIF_LIBRARY ${GIF_FOUND})
  set(VORTICA_HAVE_PNG_LIBRARY ${PNG_FOUND})
  return()
endif()

set(giflib_dir "${VORTICA_THIRD_PARTY_SRC}/giflib")
set(libpng_dir "${VORTICA_THIRD_PARTY_SRC}/libpng1.6")
set(zlib_dir "${VORTICA_THIRD_PARTY_SRC}/zlib")

# Without them the hosts would build but refuse their default .gif output: stop here instead.
set(missing_sources)
if(NOT EXISTS "${giflib_dir}/gif_lib.h")
  list(APPEND missing_sources "giflib (${giflib_dir})")
endif()
if(NOT EXISTS "${libpng_dir}/png.h")
  list(APPEND missing_sources "libpng (${libpng_dir})")
endif()
if(missing_sources)
  list(JOIN missing_sources ", " missing_text)
  message(FATAL_ERROR "Debian's source packages for this cross build are missing: ${missing_text}. "
                      "Run `bash tools/install-deps.sh` (it fetches them once into out/third_party-src/), "
                      "or point VORTICA_THIRD_PARTY_SRC at an unpacked copy, then configure again.")
endif()

if(EXISTS "${giflib_dir}/gif_lib.h")
  vortica_third_party_library(vortica_giflib DIR "${giflib_dir}" SOURCES
    dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c)
  add_library(GIF::GIF ALIAS vortica_giflib)
  set(VORTICA_HAVE_GIF_LIBRARY ON)
endif()

# zlib: the toolchain's own static library (a program must run with only the system DLLs
# beside it), else built from source.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND AND EXISTS "${zlib_dir}/zlib.h")
  vortica_third_party_library(vortica_zlib DIR "${zlib_dir}" SOURCES
    adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c
    inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
  target_compile_definitions(vortica_zlib PRIVATE HAVE_UNISTD_H)
  add_library(ZLIB::ZLIB ALIAS vortica_zlib)
  set(ZLIB_FOUND ON)
endif()

if(NOT ZLIB_FOUND)
  message(FATAL_ERROR "no zlib for this toolchain nor its source in ${zlib_dir}: run `bash tools/install-deps.sh`, then configure again.")
elseif(EXISTS "${libpng_dir}/png.h")
  # The release's prebuilt configuration header stands in for the one its build generates.
  set(libpng_config "${CMAKE_BINARY_DIR}/third_party/libpng")
  configure_file("${libpng_dir}/scripts/pnglibconf.h.prebuilt" "${libpng_config}/pnglibconf.h" COPYONLY)
  vortica_third_party_library(vortica_libpng DIR "${libpng_dir}" SOURCES
    png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c
    pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
  target_include_directories(vortica_libpng SYSTEM PUBLIC "${libpng_config}")
  # Plain C code paths on every processor: no hand-written vector code to select.
  target_compile_definitions(vortica_libpng PRIVATE PNG_ARM_NEON_OPT=0 PNG_MIPS_MSA_OPT=0
    PNG_POWERPC_VSX_OPT=0 PNG_INTEL_SSE_OPT=0)
  target_link_libraries(vortica_libpng PUBLIC ZLIB::ZLIB)
  add_library(PNG::PNG ALIAS vortica_libpng)
  set(VORTICA_HAVE_PNG_LIBRARY ON)
endif()
