# Included last by the top-level CMakeLists.txt, after every other install rule.

# ---- the list of installed files, for scripts/uninstall ---------------------------
# Written into <prefix>/share/wendle-finance/installed-files (paths relative to
# the prefix, itself the last). A staged install (DESTDIR set, as the
# package's) writes none: its package manager removes what it put there.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    set(listed "${prefix}/share/wendle-finance/installed-files")
    set(lines "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      file(RELATIVE_PATH relative "${prefix}" "${file}")
      string(APPEND lines "${relative}\n")
    endforeach()
    message(STATUS "Installing: ${listed}")
    file(WRITE "${listed}" "${lines}share/wendle-finance/installed-files\n")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${listed}")
  endif()
]])

# ---- the Debian package (scripts/package): the same files under /usr ---------------
set(WENDLE_MAINTAINER "The WENDLE Terminal developers <maintainers@wendle-terminal.example>" CACHE STRING
    "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wendle-finance)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The extended description, below the summary line: one item a line of the
# package's description, an empty one between its paragraphs.
set(description_lines
    "WENDLE Terminal keeps a private investor's portfolio in one local SQLite"
    "file. It imports a brokerage's CSV exports of positions and account"
    "history, keeps dated snapshots with their in-market and cash-like split,"
    "groups symbols into sleeves and categories, records deposits and"
    "withdrawals, and computes flow-adjusted returns (Modified Dietz) beside"
    "the S&P 500. It finds past reallocation decisions in the trade history and"
    "judges them against what the sold positions would be worth. A read-only"
    "demo database ships with it."
    ""
    "The package holds the desktop program, wendle-finance (one GTK window"
    "hosting the web user interface), and wendle-migrate, which brings a"
    "database file up to the current schema.")
list(JOIN description_lines "\n" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_CONTACT "${WENDLE_MAINTAINER}")
# The install runs with the prefix /usr into a staging folder (DESTDIR), so
# the desktop entry names /usr/bin/wendle-finance.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link, found by dpkg-shlibdeps, and the
# time-zone database that dates the prices by their exchange's day.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS tzdata)
include(CPack)
