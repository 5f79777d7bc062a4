# At home on the desktop: the file type, the desktop entry, the icon in every
# size, the thumbnailer's entry, the manual pages, and the caches refreshed
# after an install into the system's or the user's own prefix.

# The icon, drawn from one set of shapes: the SVG, the PNG sizes of the
# hicolor theme, and the window's own copy compiled into the host side.
set(zm_icon_dir ${CMAKE_BINARY_DIR}/share/icons/hicolor)
set(zm_icon_sizes 16 22 24 32 48 64 128 256)
set(zm_icon_files ${zm_icon_dir}/scalable/apps/zmview.svg)
set(zm_icon_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${zm_icon_dir}/scalable/apps
    COMMAND $<TARGET_FILE:zm_make_icon> svg ${zm_icon_dir}/scalable/apps/zmview.svg)
foreach(size ${zm_icon_sizes})
  set(file ${zm_icon_dir}/${size}x${size}/apps/zmview.png)
  list(APPEND zm_icon_files ${file})
  list(APPEND zm_icon_commands COMMAND ${CMAKE_COMMAND} -E make_directory
       ${zm_icon_dir}/${size}x${size}/apps COMMAND $<TARGET_FILE:zm_make_icon> png ${size} ${file})
endforeach()
add_custom_command(OUTPUT ${zm_icon_files} ${zm_icon_commands} DEPENDS $<TARGET_FILE:zm_make_icon>
                   COMMENT "Drawing the icon")
add_custom_target(zm_icons ALL DEPENDS ${zm_icon_files})

set(zm_window_icon ${CMAKE_BINARY_DIR}/generated/window_icon_pixels.cpp)
add_custom_command(OUTPUT ${zm_window_icon}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
                   COMMAND $<TARGET_FILE:zm_make_icon> cpp 64 ${zm_window_icon}
                   DEPENDS $<TARGET_FILE:zm_make_icon> COMMENT "Drawing the window's icon")
target_sources(zm_host PRIVATE ${zm_window_icon})
add_dependencies(zm_host zm_make_icon)
add_dependencies(zm_icons zm_make_icon)

install(DIRECTORY ${zm_icon_dir} DESTINATION share/icons)
install(FILES ${CMAKE_SOURCE_DIR}/share/mime/packages/zmview.xml DESTINATION share/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/share/applications/zmview.desktop
        DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/share/thumbnailers/zmview.thumbnailer
        DESTINATION share/thumbnailers)
install(FILES ${CMAKE_SOURCE_DIR}/share/metainfo/org.zmview.Viewer.metainfo.xml
        DESTINATION share/metainfo)
# Every page in docs/man, so a new program's page needs no edit here.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/man/ DESTINATION share/man/man1
        FILES_MATCHING PATTERN "*.1")

# The desktop reads the caches, not the files: refreshed where the desktop
# looks (/usr, /usr/local, ~/.local), by whichever tools are there, never
# failing the install. A staged install (DESTDIR) leaves them to the package.
install(CODE [[
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(prefix "${prefix}" ABSOLUTE)
  set(user_prefix "$ENV{HOME}/.local")
  if("$ENV{DESTDIR}" STREQUAL "" AND
     (prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local" OR prefix STREQUAL user_prefix))
    set(share "${prefix}/share")
    foreach(step "update-mime-database;${share}/mime"
                 "update-desktop-database;-q;${share}/applications"
                 "gtk-update-icon-cache;-q;-t;-f;${share}/icons/hicolor")
      list(GET step 0 tool)
      find_program(zm_tool_${tool} ${tool})
      if(zm_tool_${tool})
        list(REMOVE_AT step 0)
        execute_process(COMMAND ${zm_tool_${tool}} ${step} RESULT_VARIABLE result
                        OUTPUT_QUIET ERROR_QUIET)
        message(STATUS "Refreshed with ${tool}: ${result}")
      endif()
    endforeach()
  endif()
]])
