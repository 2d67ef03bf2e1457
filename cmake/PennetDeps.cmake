# Third-party packages, all from Debian.
find_package(PkgConfig REQUIRED)
# OSMesa is loaded at run time (its header only is used) and GLU linked by
# name, never libGL/OpenGL::GL: see src/platform/gl/README.md.
pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET osmesa)
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
# Vertical Japanese text: the fonts' vertical glyph forms.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
find_package(ZLIB REQUIRED)
# Whole-buffer inflating of package members read into memory.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network)
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
if(PENNET_TESTS)
  find_package(GTest REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  include(GoogleTest)
endif()
if(PENNET_BENCH)
  find_package(benchmark REQUIRED)
endif()
