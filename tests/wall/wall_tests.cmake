# The wall between the program and the host: each probe is compiled with the
# program's own flags (and the host side's, for the control) by the test,
# which passes only when the compiler's message is the wall's.
set(wall_dir ${CMAKE_SOURCE_DIR}/tests/wall)

function(zm_wall_probe name source)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${wall_dir}/${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} zm_warnings zm_sanitize)
endfunction()

# With an expected message the build must fail with it; without, it must succeed.
function(zm_wall_test name target)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  # One build at a time in the shared build tree.
  set_tests_properties(${name} PROPERTIES LABELS wall RESOURCE_LOCK zm_build_tree TIMEOUT 120)
  if(ARGC GREATER 2)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${ARGV2}")
  endif()
endfunction()

set(poisoned "attempt to use (a )?poisoned")
foreach(probe calls_fopen calls_getenv calls_steady_clock)
  zm_wall_probe(wall_probe_${probe} ${probe}.cpp zm_host_wall)
  zm_wall_test(wall.program.${probe} wall_probe_${probe} "${poisoned}")
endforeach()

# A probe made of one include line, written at configure time.
function(zm_wall_include_probe header line expected)
  string(MAKE_C_IDENTIFIER ${header} probe)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/wall/includes_${probe}.cpp)
  file(WRITE ${source}.new "${line}\n")
  file(COPY_FILE ${source}.new ${source} ONLY_IF_DIFFERENT)
  add_library(wall_probe_includes_${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  target_include_directories(wall_probe_includes_${probe} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(wall_probe_includes_${probe} PRIVATE zm_host_wall zm_warnings zm_sanitize)
  zm_wall_test(wall.program.includes_${probe} wall_probe_includes_${probe} "${expected}")
endfunction()

# A host header is stopped by its stand-in, whose message names it.
foreach(header cstdio chrono ctime thread fstream filesystem iostream random unistd.h fcntl.h sys/stat.h
               SDL.h)
  string(REPLACE "." "\\." pattern "<${header}> [a-z' ]+host")
  zm_wall_include_probe(${header} "#include <${header}>" "${pattern}")
endforeach()
# So is a platform header of the host side, of a device or of the
# platform's own records.
foreach(header platform/host/boot.h platform/host/os/host_clock.h platform/machine/machine.h
               platform/devices/vga.h platform/dos/dos_internal.h platform/machine/internal.h
               platform/xms/xms_boot.h platform/xms/xms_internal.h)
  zm_wall_include_probe(${header} "#include \"${header}\""
                        "host-only header: the program's code sees only")
endforeach()

# Controls: the services compile behind the wall, and the fopen probe
# compiles as part of the host side.
zm_wall_probe(wall_probe_uses_services uses_services.cpp zm_host_wall)
zm_wall_test(wall.program.uses_services wall_probe_uses_services)
zm_wall_probe(wall_probe_host_fopen calls_fopen.cpp zm_dos zm_bios zm_devices zm_machine)
zm_wall_test(wall.host.calls_fopen wall_probe_host_fopen)

# The source check that tools/test.sh runs first, on a tree of its own.
add_test(NAME wall.check_script COMMAND ${wall_dir}/check_wall_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(wall.check_script PROPERTIES LABELS wall TIMEOUT 60)
