# Run by `cmake --install` (see apps/desktop/backend/src/platform/CMakeLists.txt):
# writes the desktop entry from its template with the prefix this install
# uses, which is only known now, and installs it into share/applications.
# Expects WENDLE_DESCRIPTION, WENDLE_ENTRY_TEMPLATE and WENDLE_ENTRY_WORK_DIR.
# A package is staged under DESTDIR with its own prefix (/usr), and the entry
# names the program where the package puts it.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(WENDLE_INSTALLED_PROGRAM "${prefix}/bin/wendle-finance")
# One folder per destination, so that installs into two prefixes at once
# never write one file.
string(SHA1 destination "$ENV{DESTDIR}${prefix}")
set(entry "${WENDLE_ENTRY_WORK_DIR}/${destination}/com.wendle.terminal.desktop")
configure_file("${WENDLE_ENTRY_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${prefix}/share/applications" TYPE FILE FILES "${entry}")
file(REMOVE_RECURSE "${WENDLE_ENTRY_WORK_DIR}/${destination}")
