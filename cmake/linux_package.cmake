# Installing on Linux (cmake --install) and the Debian package (cpack): the program, the tools, the
# terrain folders, a desktop entry with its 128 x 128 icon, and the launcher that runs the program
# from a per-user folder (packaging/linux/vostrell-launcher.sh.in says why).
#
#   bin/vostrell                              the launcher (the desktop entry's command)
#   bin/vostrell-mapc, -feed, -iconsheet      the tools
#   lib/vostrell/vostrell                     the program
#   share/vostrell/QEL_CAUCASUS, QEL_NTTR     the terrain folders
#   share/applications/vostrell.desktop
#   share/icons/hicolor/128x128/apps/vostrell.png
#   share/doc/vostrell/                       README, terrain sources and licences
set(VOSTRELL_INSTALL_PROGRAM_DIR lib/vostrell)
set(VOSTRELL_INSTALL_DATA_DIR share/vostrell)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS vostrell RUNTIME DESTINATION ${VOSTRELL_INSTALL_PROGRAM_DIR})
foreach(tool vostrell-mapc vostrell-feed vostrell-iconsheet)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()

configure_file(${packaging_dir}/vostrell-launcher.sh.in ${CMAKE_BINARY_DIR}/packaging/vostrell @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/vostrell DESTINATION bin)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/terrain/QEL_CAUCASUS ${PROJECT_SOURCE_DIR}/terrain/QEL_NTTR
        DESTINATION ${VOSTRELL_INSTALL_DATA_DIR})

# The icon is the window's own, drawn by the same code and written out at build time.
add_executable(vostrell-write-icon ${packaging_dir}/write_icon.cpp)
target_link_libraries(vostrell-write-icon PRIVATE vostrell_app)
set(icon_file ${CMAKE_BINARY_DIR}/packaging/vostrell.png)
add_custom_command(OUTPUT ${icon_file}
                   COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                           $<TARGET_FILE:vostrell-write-icon> ${icon_file}
                   DEPENDS vostrell-write-icon
                   COMMENT "Drawing the 128 x 128 icon")
add_custom_target(vostrell-icon ALL DEPENDS ${icon_file})
install(FILES ${packaging_dir}/vostrell.desktop DESTINATION share/applications)
install(FILES ${icon_file} DESTINATION share/icons/hicolor/128x128/apps)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/vostrell)
install(FILES ${PROJECT_SOURCE_DIR}/terrain/README.md DESTINATION share/doc/vostrell RENAME terrain.md)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vostrell)
set(CPACK_PACKAGE_VENDOR "Vostrell")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moving map for flight simulation")
set(CPACK_PACKAGE_DESCRIPTION
    "Draws the Caucasus or NTTR terrain and places an icon for each unit that a script in a running "
    "simulation sends over UDP; zoom, pan, airfield descriptions, routes with leg lengths, English "
    "and Russian. Includes the terrain compiler and the demo telemetry sender.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vostrell developers <vostrell@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the executables link come from dpkg-shlibdeps where it is installed (dpkg-dev);
# the Qt platform plugins and the OpenGL driver are loaded at run time, so they are named here.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
set(runtime_depends "qt6-qpa-plugins, libgl1-mesa-dri | libgl1")
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${runtime_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "${runtime_depends}, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), "
      "libqt6opengl6 (>= 6.4), libqt6openglwidgets6 (>= 6.4), libqt6network6 (>= 6.4), libgl1, "
      "libproj25, libstdc++6 (>= 12), libc6 (>= 2.36)")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
# Tahoma for the map's texts comes from fonts-wine; without it the program falls back to DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-dejavu-core")
include(CPack)
