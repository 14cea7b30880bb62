# dyn_library(NAME DIR [DEPS ...])
# Builds one static library from every .cpp file of DIR (picked up again when files are added);
# a folder without sources is a configuration error.
function(dyn_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")   # a program's entry point is no library source
  if(NOT sources)
    message(FATAL_ERROR "dyn_library(${name}): no sources in ${dir}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# dyn_test(NAME [DEPS ...]): one GoogleTest executable from the .cpp files of the calling folder,
# registered with CTest under NAME. Every test program is a dependency of the target
# test_programs; one named in DYN_CONCURRENCY_TESTS also carries the CTest label "concurrency"
# and is a dependency of the target concurrency_tests (both targets: tests/CMakeLists.txt).
function(dyn_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "DYN_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen"
    TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY DYN_TEST_PROGRAMS ${name})
  if(name IN_LIST DYN_CONCURRENCY_TESTS)
    set_property(TEST ${name} APPEND PROPERTY LABELS concurrency)
    set_property(GLOBAL APPEND PROPERTY DYN_CONCURRENCY_PROGRAMS ${name})
  endif()
endfunction()
