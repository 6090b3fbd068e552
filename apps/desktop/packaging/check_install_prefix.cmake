# Refuses a prefix (and a staging folder, DESTDIR) that the install cannot
# write whole, before anything is installed: the first install rule (the
# top-level CMakeLists.txt) and scripts/install, before it builds, run it.
#   ';'  separates the items of CMake's lists, the install's list of files
#        among them, so a path holding it is cut in two;
#   '\'  is read by CMake as an escape;
#   a control character (a tab, a newline, ...) cannot stand in the list of
#        installed files, one path a line, nor in the desktop entry's Exec.
# Reads CMAKE_INSTALL_PREFIX and the environment's DESTDIR.

# The first character of <text> that the install cannot write, described, or "".
function(unwritable_character out text)
  set(found "")
  if(text MATCHES ";")
    set(found "';'")
  elseif(text MATCHES "[\\]")
    set(found "'\\'")
  else()
    foreach(code RANGE 1 31)
      string(ASCII ${code} c)
      string(FIND "${text}" "${c}" at)
      if(at GREATER_EQUAL 0)
        set(found "a control character (code ${code})")
        break()
      endif()
    endforeach()
    string(ASCII 127 delete)
    string(FIND "${text}" "${delete}" at)
    if(found STREQUAL "" AND at GREATER_EQUAL 0)
      set(found "a control character (code 127)")
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

unwritable_character(in_prefix "${CMAKE_INSTALL_PREFIX}")
if(NOT in_prefix STREQUAL "")
  message(FATAL_ERROR "The install prefix \"${CMAKE_INSTALL_PREFIX}\" holds ${in_prefix}, which the install "
                      "cannot write into its paths; nothing was installed. Choose a prefix without it.")
endif()
unwritable_character(in_destdir "$ENV{DESTDIR}")
if(NOT in_destdir STREQUAL "")
  message(FATAL_ERROR "The staging folder DESTDIR=\"$ENV{DESTDIR}\" holds ${in_destdir}, which the install "
                      "cannot write into its paths; nothing was installed. Choose a folder without it.")
endif()
