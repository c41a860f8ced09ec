# Run by `cmake --install` (cmake/Install.cmake): writes the desktop entries with
# the installed programs' paths, and the autostart entry where the desktop looks
# for it for this prefix. Reads quello_source and quello_autostart.

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(QUELLO_INSTALLED_BIN "${prefix}/bin")

set(home "$ENV{HOME}")
set(config_home "$ENV{XDG_CONFIG_HOME}")
if(config_home STREQUAL "")
  set(config_home "${home}/.config")
endif()
if(NOT quello_autostart STREQUAL "")
  set(autostart "${quello_autostart}")
elseif(NOT home STREQUAL "" AND prefix STREQUAL "${home}/.local")
  set(autostart "${config_home}/autostart")
elseif(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(autostart "/etc/xdg/autostart")
else()
  set(autostart "${prefix}/etc/xdg/autostart")
endif()

foreach(entry
    "QuelloTarsel.desktop.in|${prefix}/share/applications/QuelloTarsel.desktop"
    "QuelloUtility.desktop.in|${prefix}/share/applications/QuelloUtility.desktop"
    "QuelloUtility-autostart.desktop.in|${autostart}/QuelloUtility.desktop")
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 template)
  list(GET pair 1 target)
  set(target "$ENV{DESTDIR}${target}")
  message(STATUS "Installing: ${target}")
  configure_file("${quello_source}/data/desktop/${template}" "${target}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()
