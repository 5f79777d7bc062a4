# A library made of every .cpp under one folder, so adding a file needs no edit here.
# A subfolder that is a library of its own is left out with EXCLUDE sub;
# PRIVATE libs are linked without passing their headers on; WALL puts the
# library's code behind the wall that keeps the program off the host.
function(zm_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "WALL" "EXCLUDE" "PRIVATE")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(arg_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/${arg_EXCLUDE}/")
  endif()
  set(deps ${arg_UNPARSED_ARGUMENTS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${deps} PRIVATE ${arg_PRIVATE} zm_warnings zm_sanitize)
    if(arg_WALL)
      target_link_libraries(${name} PRIVATE zm_host_wall)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

# The wall: the program's code compiles with the header of forbidden names
# and finds the stand-ins of the host's headers before the real ones.
add_library(zm_host_wall INTERFACE)
target_compile_options(zm_host_wall INTERFACE -include ${CMAKE_SOURCE_DIR}/common/host_wall.h)
target_include_directories(zm_host_wall BEFORE INTERFACE ${CMAKE_SOURCE_DIR}/common/host_wall)

function(zm_program name main)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${main})
  target_link_libraries(${name} PRIVATE ${ARGN} zm_warnings zm_sanitize)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# One test program a folder of tests/; LABEL marks each of its tests, and
# SERIAL has ctest run each of them with nothing else at the same time.
function(zm_test name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SERIAL" "LABEL" "")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} zm_test_support GTest::gtest_main
                        zm_warnings zm_sanitize)
  # A test that hangs fails at the limit instead of holding up the suite;
  # the sanitized build runs many times slower, and a busy machine slower
  # still (an hour of the timer at 8000 a second takes it a minute alone).
  set(timeout 120)
  if(ZM_SANITIZE)
    set(timeout 600)
  endif()
  set(properties TIMEOUT ${timeout} ENVIRONMENT "ZM_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(arg_LABEL)
    list(APPEND properties LABELS ${arg_LABEL})
  endif()
  if(arg_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
