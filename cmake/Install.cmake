# `cmake --install BUILD [--prefix PREFIX]`: the installed layout is the build
# tree's (programs and their Support/Resources in bin/, libraries in lib/, the
# plug-ins in lib/quello/plugins, data in share/quello), so the programs find
# everything relative to their own folder wherever the prefix is. The desktop's
# parts come along: the icons in share/icons/hicolor, a desktop entry for each
# program in share/applications, and the utility's autostart entry, which puts the
# displays' calibration in force at every login. The entries name the installed
# programs by their full paths, written at install time, when the prefix is known.

set(QUELLO_AUTOSTART_DIR "" CACHE PATH
  "Folder for the utility's autostart entry (empty: ~/.config/autostart for the prefix ~/.local, /etc/xdg/autostart for /usr and /usr/local, PREFIX/etc/xdg/autostart otherwise)")

install(TARGETS QuelloTarsel QuelloUtility RUNTIME DESTINATION bin)
install(TARGETS quello_platform LIBRARY DESTINATION lib)
install(TARGETS Trelmo LIBRARY DESTINATION lib NAMELINK_SKIP)
foreach(plugin Curvant Probex)
  if(TARGET ${plugin})
    # The plug-ins find the platform library two folders up.
    set_target_properties(${plugin} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
    install(TARGETS ${plugin} LIBRARY DESTINATION lib/quello/plugins)
  endif()
endforeach()
install(DIRECTORY ${QUELLO_BIN_DIR}/Support DESTINATION bin)
install(DIRECTORY ${QUELLO_DATA_DIR} DESTINATION share)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/icons DESTINATION share)

install(CODE "
  set(quello_source \"${CMAKE_SOURCE_DIR}\")
  set(quello_autostart \"${QUELLO_AUTOSTART_DIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntries.cmake\")
")
