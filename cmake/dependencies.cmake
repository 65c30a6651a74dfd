# zlib and libbz2 for the native build come from the system; for Windows
# zlib comes from Debian's mingw package and libbz2 from our cross-build
# (scripts/install-deps) under build/deps.
if(WIN32)
  find_library(ZLIB_STATIC NAMES libz.a z REQUIRED)
  find_path(ZLIB_INCLUDE zlib.h REQUIRED)
  add_library(zlib_dep INTERFACE)
  target_link_libraries(zlib_dep INTERFACE ${ZLIB_STATIC})
  target_include_directories(zlib_dep INTERFACE ${ZLIB_INCLUDE})
  # Headers only for the core; each program links the full library (tests,
  # tools) or the decode-only one (setup.exe).
  add_library(bzip2_headers INTERFACE)
  target_include_directories(bzip2_headers INTERFACE ${BZIP2_I686_ROOT}/include)
  target_compile_definitions(bzip2_headers INTERFACE BZ_NO_STDIO)
  add_library(bzip2_dep INTERFACE)
  target_link_libraries(bzip2_dep INTERFACE bzip2_headers ${BZIP2_I686_ROOT}/lib/libbz2.a)
  # setup.exe's zlib: the decoder only (scripts/install-deps builds it).
  add_library(zlib_inflate_dep INTERFACE)
  target_link_libraries(zlib_inflate_dep INTERFACE ${ZLIB_INFLATE_I686_ROOT}/lib/libz_inflate.a)
  add_library(bzip2_decode_dep INTERFACE)
  target_link_libraries(bzip2_decode_dep INTERFACE bzip2_headers
                        ${BZIP2_I686_ROOT}/lib/libbz2_decode.a)
else()
  find_package(ZLIB REQUIRED)
  find_package(BZip2 REQUIRED)
  add_library(zlib_dep INTERFACE)
  target_link_libraries(zlib_dep INTERFACE ZLIB::ZLIB)
  add_library(bzip2_dep INTERFACE)
  target_link_libraries(bzip2_dep INTERFACE BZip2::BZip2)
endif()

# The LZMA decoder: LzmaDec.c from Debian's lzma sources (scripts/install-deps
# takes it out), built in each tree with that tree's flags, so the native
# tests and the fuzz targets run the decoder setup.exe ships.
if(NOT SETUPKIT_DEPS_DIR)
  set(SETUPKIT_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps")
endif()
set(LZMA_DECODER_ROOT "${SETUPKIT_DEPS_DIR}/lzma-decoder" CACHE PATH "the LZMA decoder's sources")
if(NOT EXISTS "${LZMA_DECODER_ROOT}/LzmaDec.c")
  message(FATAL_ERROR "no LZMA decoder sources in ${LZMA_DECODER_ROOT}: run scripts/install-deps")
endif()
add_library(lzma_decoder STATIC ${LZMA_DECODER_ROOT}/LzmaDec.c)
target_include_directories(lzma_decoder SYSTEM PUBLIC ${LZMA_DECODER_ROOT})
if(WIN32)
  target_compile_options(lzma_decoder PRIVATE -O2 -ffunction-sections -fdata-sections
                         -fno-asynchronous-unwind-tables -fno-ident -flto -ffat-lto-objects)
else()
  # The encoder for mksetup and the tests' fixtures.
  find_package(LibLZMA REQUIRED)
endif()
