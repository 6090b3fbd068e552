# What `cmake --install` puts under the prefix (scripts/install, scripts/package),
# included by apps/desktop/backend/src/platform/CMakeLists.txt, whose targets,
# demo database and icons it installs; its build folder keeps what is made here.
# The layout is the one the program looks for its resources in
# (apps/desktop/backend/src/lib/app_dirs.h):
# <prefix>/bin beside <prefix>/share/wendle-finance. The harness, the tools,
# the tests and the benchmarks are not installed.
install(TARGETS wendle-finance wendle-migrate RUNTIME DESTINATION bin)
if(TARGET wendle-demo-db)
  install(FILES ${WENDLE_DEMO_DB} DESTINATION share/wendle-finance/resources)
endif()
foreach(size IN LISTS WENDLE_ICON_SIZES)
  install(FILES ${WENDLE_ICON_DIR}/${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME com.wendle.terminal.png)
endforeach()
set(WENDLE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# The programs' manual pages, the copyright and the changelog, compressed as
# Debian keeps them (gzip -9n: no file name, no time, so one source makes one
# file).
set(WENDLE_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
set(WENDLE_MAN_PAGES "")
foreach(program wendle-finance wendle-migrate)
  configure_file(${WENDLE_PACKAGING_DIR}/man/${program}.1.in ${WENDLE_DOC_DIR}/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${WENDLE_DOC_DIR}/${program}.1.gz
                     COMMAND gzip -9n -c ${program}.1 > ${program}.1.gz
                     DEPENDS ${WENDLE_DOC_DIR}/${program}.1 WORKING_DIRECTORY ${WENDLE_DOC_DIR} VERBATIM)
  list(APPEND WENDLE_MAN_PAGES ${WENDLE_DOC_DIR}/${program}.1.gz)
endforeach()
add_custom_command(OUTPUT ${WENDLE_DOC_DIR}/changelog.gz
                   COMMAND gzip -9n -c ${WENDLE_PACKAGING_DIR}/changelog > changelog.gz
                   DEPENDS ${WENDLE_PACKAGING_DIR}/changelog WORKING_DIRECTORY ${WENDLE_DOC_DIR} VERBATIM)
add_custom_target(wendle-docs ALL DEPENDS ${WENDLE_MAN_PAGES} ${WENDLE_DOC_DIR}/changelog.gz)
install(FILES ${WENDLE_MAN_PAGES} DESTINATION share/man/man1)
install(FILES ${WENDLE_PACKAGING_DIR}/copyright ${WENDLE_DOC_DIR}/changelog.gz DESTINATION share/doc/wendle-finance)
# The desktop entry names the installed program by its absolute path, known
# only when the install runs.
install(CODE "
  set(WENDLE_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(WENDLE_ENTRY_TEMPLATE [[${WENDLE_PACKAGING_DIR}/com.wendle.terminal.desktop.in]])
  set(WENDLE_ENTRY_WORK_DIR [[${CMAKE_CURRENT_BINARY_DIR}/desktop-entry]])
  include([[${WENDLE_PACKAGING_DIR}/install_desktop_entry.cmake]])")
