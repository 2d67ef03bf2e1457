# Helpers shared by every target of the project.

# The sanitizers of the sanitizer build (PENNET_ASAN). GCC's "undefined"
# leaves out float-to-int casts out of range, which clang's (the fuzzing
# build's) takes in: named here, the tests see what fuzzing sees.
set(PENNET_SANITIZERS address,undefined,float-cast-overflow)

# Warnings and flags of our own code.
function(pennet_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  # Locals that shadow locals; clang spells the warning its own way.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wshadow-uncaptured-local)
  else()
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
  if(PENNET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(PENNET_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=${PENNET_SANITIZERS} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${PENNET_SANITIZERS})
  endif()
endfunction()

# pennet_library(<name> SOURCES ... ) : one static library per folder under src/.
function(pennet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  pennet_compile_options(${name})
  # Most of a source file's compile time is the headers (Qt's above all):
  # batches parse them once for several files. Names in anonymous
  # namespaces must then differ across a library's files, as in the tests.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${PENNET_UNITY} UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# pennet_test(<name> SOURCES ... LIBS ...) : one GoogleTest executable per library.
function(pennet_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  pennet_compile_options(${name})
  # Most of a test file's compile time is GoogleTest's headers and templates:
  # compiling test files in batches parses them once per batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${PENNET_UNITY} UNITY_BUILD_BATCH_SIZE 8)
  set(discovery POST_BUILD)
  # The test files themselves are glue around the libraries, which keep the
  # build's optimisation: -O1 compiles them a quarter faster than -O2.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  if(PENNET_ASAN)
    # Instrumenting and optimising GoogleTest's templates doubles the compile
    # time of every test file; the libraries under test keep the build's
    # optimisation and every check, which is where the sanitizers look. The
    # test files keep AddressSanitizer (what they touch of the libraries'
    # memory) but not UBSan's checks of their own arithmetic, which cost as
    # much again.
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=undefined,float-cast-overflow)
    # SanitizerStageTest checks that the stage reports what it should.
    target_compile_definitions(${name} PRIVATE PENNET_SANITIZED=1)
    # test.sh runs the sanitizer build's programs itself: their tests are
    # listed only when CTest asks, not after every link (seconds each when
    # instrumented).
    set(discovery PRE_TEST)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PENNET_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE ${discovery})
endfunction()

# The target depends on the generated data targets given, unless the data
# comes from another build (PENNET_DATA_FROM).
function(pennet_uses_generated_data target)
  if(NOT PENNET_DATA_FROM)
    add_dependencies(${target} ${ARGN})
  endif()
endfunction()
