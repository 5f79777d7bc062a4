# A library made of every .cpp under one folder, so adding a file needs no edit here.
# A subfolder that is a library of its own is left out with EXCLUDE sub.
function(zm_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "EXCLUDE" "")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(arg_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/${arg_EXCLUDE}/")
  endif()
  set(deps ${arg_UNPARSED_ARGUMENTS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${deps} PRIVATE zm_warnings zm_sanitize)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

function(zm_program name main)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${main})
  target_link_libraries(${name} PRIVATE ${ARGN} zm_warnings zm_sanitize)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# One test program a folder of tests/.
function(zm_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} zm_test_support GTest::gtest_main zm_warnings zm_sanitize)
  # A test that hangs fails at the limit instead of holding up the suite.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 ENVIRONMENT "ZM_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
