# Run by `cmake --install` (cmake/Install.cmake), with quello_step "check" before
# anything is installed and "write" once every file is in place. Each installed ELF
# that needs a library of the suite's gets the prefix's lib/ folder as its only
# search path: absolute, for the prefix given now, never the DESTDIR staging
# folder; an ELF that needs only the system's libraries keeps none. patchelf
# writes the path, which CMake's own editor cannot make longer than the build's.

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(libdir "${prefix}/lib")

if(quello_step STREQUAL "check")
  # A ':' would split the path in two, the second part relative to the working folder.
  if(libdir MATCHES ":")
    message(FATAL_ERROR "The install prefix ${prefix} holds a ':', which the dynamic loader reads as the end "
                        "of a folder in a library search path: choose another prefix.")
  endif()
  find_program(quello_patchelf patchelf)
  if(NOT quello_patchelf)
    message(FATAL_ERROR "Installing needs patchelf, which writes the installed programs' library search "
                        "path: install the Debian package patchelf (bash scripts/install-deps.sh does).")
  endif()
  return()
endif()

find_program(quello_patchelf patchelf REQUIRED)
set(staged_libdir "$ENV{DESTDIR}${libdir}")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  # The list names the files as the prefix has them, without the staging folder.
  set(file "${installed}")
  string(FIND "${installed}" "$ENV{DESTDIR}" staged)
  if(NOT staged EQUAL 0)
    set(file "$ENV{DESTDIR}${installed}")
  endif()
  if(IS_SYMLINK "${file}" OR IS_DIRECTORY "${file}" OR NOT EXISTS "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${quello_patchelf}" --print-needed "${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE needed ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "patchelf cannot read the libraries ${file} needs: ${error}")
  endif()
  string(REPLACE "\n" ";" needed "${needed}")
  set(needs_ours FALSE)
  foreach(name IN LISTS needed)
    if(NOT name STREQUAL "" AND EXISTS "${staged_libdir}/${name}")
      set(needs_ours TRUE)
    endif()
  endforeach()
  if(needs_ours)
    message(STATUS "Library search path of ${file}: ${libdir}")
    set(change --set-rpath "${libdir}")
  else()
    set(change --remove-rpath)
  endif()
  execute_process(COMMAND "${quello_patchelf}" ${change} "${file}" RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "patchelf cannot write the library search path of ${file}: ${error}")
  endif()
endforeach()
