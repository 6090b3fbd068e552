# Run by `cmake --install` (see install_rules.cmake beside it):
# writes the desktop entry from its template with the prefix this install
# uses, which is only known now, and installs it into share/applications.
# Expects WENDLE_DESCRIPTION, WENDLE_ENTRY_TEMPLATE and WENDLE_ENTRY_WORK_DIR.
# A package is staged under DESTDIR with its own prefix (/usr), and the entry
# names the program where the package puts it.

# The Exec value that runs <program> with no argument, by the desktop entry's
# rules: a path holding a reserved character is written in double quotes,
# inside which '"', '`', '$' and '\' take a backslash; every literal '%' is
# written '%%' (a launcher reads '%f', '%u' and the like as the files it
# passes); and the whole is then escaped as an entry's string value, where a
# backslash is written '\\'. So a launcher runs <program> itself, whatever
# its folder is called.
# GLib's launchers (GNOME's menus) also look the program up when they read
# the entry, taking the first word as it stands, '%%' unread, and drop an
# entry whose program they do not find. A path holding '%' is therefore
# handed to /usr/bin/env, which they find, and which the launch (reading
# '%%' as '%') runs with the path.
function(desktop_entry_exec out program)
  set(reserved " \t\n\"'\\><~|&;$*?#()`")
  set(quote FALSE)
  string(LENGTH "${reserved}" count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(SUBSTRING "${reserved}" ${i} 1 c)
    string(FIND "${program}" "${c}" at)
    if(at GREATER_EQUAL 0)
      set(quote TRUE)
    endif()
  endforeach()
  set(value "${program}")
  if(quote)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(FIND "${value}" "%" percent)
  if(percent GREATER_EQUAL 0)
    string(REPLACE "%" "%%" value "/usr/bin/env ${value}")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
desktop_entry_exec(WENDLE_ENTRY_EXEC "${prefix}/bin/wendle-finance")
# One folder per destination, so that installs into two prefixes at once
# never write one file.
string(SHA1 destination "$ENV{DESTDIR}${prefix}")
set(entry "${WENDLE_ENTRY_WORK_DIR}/${destination}/com.wendle.terminal.desktop")
configure_file("${WENDLE_ENTRY_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${prefix}/share/applications" TYPE FILE FILES "${entry}")
file(REMOVE_RECURSE "${WENDLE_ENTRY_WORK_DIR}/${destination}")
