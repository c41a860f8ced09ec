# `cmake --install BUILD [--prefix PREFIX]`: the installed layout is the build
# tree's (programs and their Support/Resources in bin/, libraries in lib/, the
# plug-ins in lib/quello/plugins, data in share/quello), so the programs find
# everything relative to their own folder wherever the prefix is; the loader finds
# the suite's libraries by the absolute path of PREFIX/lib. The desktop's parts come
# along: the icons in share/icons/hicolor, a desktop entry for each program in
# share/applications, and the utility's autostart entry, which puts the displays'
# calibration in force at every login. The entries name the installed programs by
# their full paths, and the programs' search paths name PREFIX/lib, written at
# install time, when the prefix is known.

set(QUELLO_AUTOSTART_DIR "" CACHE PATH
  "Folder for the utility's autostart entry (empty: ~/.config/autostart for the prefix ~/.local, /etc/xdg/autostart for /usr and /usr/local, PREFIX/etc/xdg/autostart otherwise)")

# The installed targets are linked with the build's own absolute search path as
# their install path: CMake's rewrite of the path at install time needs room made
# for it in the build's, which it makes with empty elements. The install then
# writes the prefix's path (cmake/InstallRunpaths.cmake).
foreach(target QuelloTarsel QuelloUtility Trelmo Curvant Probex)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${QUELLO_LIB_DIR}")
  endif()
endforeach()

# The tool that writes the installed search paths is there, and the prefix fits in
# one, before anything is installed.
install(CODE "
  set(quello_step check)
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallRunpaths.cmake\")
")
install(TARGETS QuelloTarsel QuelloUtility RUNTIME DESTINATION bin)
install(TARGETS quello_platform LIBRARY DESTINATION lib)
install(TARGETS Trelmo LIBRARY DESTINATION lib NAMELINK_SKIP)
foreach(plugin Curvant Probex)
  if(TARGET ${plugin})
    install(TARGETS ${plugin} LIBRARY DESTINATION lib/quello/plugins)
  endif()
endforeach()
install(DIRECTORY ${QUELLO_BIN_DIR}/Support DESTINATION bin)
install(DIRECTORY ${QUELLO_DATA_DIR} DESTINATION share)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/icons DESTINATION share)

# Each installed program and library that needs the suite's libraries finds them
# in PREFIX/lib, by its absolute path.
install(CODE "
  set(quello_step write)
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallRunpaths.cmake\")
")
install(CODE "
  set(quello_source \"${CMAKE_SOURCE_DIR}\")
  set(quello_autostart \"${QUELLO_AUTOSTART_DIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntries.cmake\")
")
