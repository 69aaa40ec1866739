# Every install rule of Rotobench (the two programs, the user guide and its example, the
# desktop entry, icon and udev rule, manual pages, bash completion, AppStream metadata,
# copyright and changelog), and the Debian package that scripts/package.sh makes of the
# installed tree with CPack. Included after the targets it installs.
include(GNUInstallDirs)

set(ROTOBENCH_HOMEPAGE "https://rotobench.example.org" CACHE STRING
    "Home page named by the package; the AppStream screenshots are under <home page>/screenshots")
set(ROTOBENCH_MAINTAINER "Rotobench maintainers <rotobench@example.org>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
set(RB_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(RB_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/rotobench)

# Debian wants manual pages and changelogs compressed; gzip -n leaves out the time stamp, so
# the same sources give the same package.
find_program(RB_GZIP gzip REQUIRED)
set(RB_COMPRESSED_DIR ${PROJECT_BINARY_DIR}/compressed)
file(MAKE_DIRECTORY ${RB_COMPRESSED_DIR})
set(RB_COMPRESSED_FILES)
foreach(source man/rotobench.1 man/rotobench-board.1 debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${RB_COMPRESSED_DIR}/${name}.gz
    COMMAND ${RB_GZIP} -9nc ${RB_PACKAGING_DIR}/${source} > ${RB_COMPRESSED_DIR}/${name}.gz
    DEPENDS ${RB_PACKAGING_DIR}/${source})
  list(APPEND RB_COMPRESSED_FILES ${RB_COMPRESSED_DIR}/${name}.gz)
endforeach()
add_custom_target(rb_compressed_docs ALL DEPENDS ${RB_COMPRESSED_FILES})

install(TARGETS rotobench rotobench-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The user guide with its screenshots and the example of the JSON-lines session it describes.
# The About box opens the guide at its place relative to the program.
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.html DESTINATION ${RB_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screenshots DESTINATION ${RB_DOC_DIR} FILES_MATCHING PATTERN "*.png")
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/sweep.py DESTINATION ${RB_DOC_DIR}/examples)
file(RELATIVE_PATH RB_GUIDE_FROM_PROGRAM
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${RB_DOC_DIR}/user-guide.html)
target_compile_definitions(rb_about PRIVATE ROTOBENCH_GUIDE_FROM_PROGRAM="${RB_GUIDE_FROM_PROGRAM}")

install(FILES ${RB_PACKAGING_DIR}/rotobench.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${RB_PACKAGING_DIR}/rotobench.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
# udev reads /usr/lib/udev/rules.d, whatever the library folder of the architecture is.
install(FILES ${RB_PACKAGING_DIR}/60-rotobench-serial.rules DESTINATION lib/udev/rules.d)
install(FILES ${RB_COMPRESSED_DIR}/rotobench.1.gz ${RB_COMPRESSED_DIR}/rotobench-board.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${RB_COMPRESSED_DIR}/changelog.gz ${RB_PACKAGING_DIR}/debian/copyright DESTINATION ${RB_DOC_DIR})
install(FILES ${RB_PACKAGING_DIR}/bash-completion/rotobench ${RB_PACKAGING_DIR}/bash-completion/rotobench-board
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)

# The Python package for lab scripts, where Debian keeps Python modules for every Python 3, and
# the examples that use it beside the user guide.
set(ROTOBENCH_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "Folder under the prefix where the Python package rotobench is installed")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/rotobench DESTINATION ${ROTOBENCH_PYTHON_DIR}
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/liveplot.py ${PROJECT_SOURCE_DIR}/docs/examples/backup.py
        DESTINATION ${RB_DOC_DIR}/examples)

set(RB_METAINFO ${PROJECT_BINARY_DIR}/generated/com.halvora.Rotobench.metainfo.xml)
configure_file(${RB_PACKAGING_DIR}/rotobench.metainfo.xml.in ${RB_METAINFO} @ONLY)
install(FILES ${RB_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rotobench)
set(CPACK_PACKAGE_VENDOR Halvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ROTOBENCH_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front-end for a motor-control demonstration board")
# Debian wants the extended description's lines short; they are broken here by hand.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Rotobench connects to a motor-control demonstration board on an RS-232 line.\n"
  "It runs and stops the motor, changes its direction and speed and shows the\n"
  "board's live telemetry (speed, three phase currents, temperature, direction\n"
  "and faults) on instruments. The motor setup is edited in a setup window, held\n"
  "to the board's ranges, and downloaded to the board as a checksummed block.\n"
  "\n"
  "The package also holds rotobench-board, a simulated board on a\n"
  "pseudo-terminal, so that the program can be tried without hardware, and a\n"
  "udev rule that gives the user at the computer access to a common USB serial\n"
  "adapter.\n"
  "\n"
  "The Python package rotobench drives the program from lab scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ROTOBENCH_HOMEPAGE})
# The Python package runs under python3; its live plot example draws with matplotlib.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, python3-matplotlib")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${RB_PACKAGING_DIR}/debian/postinst ${RB_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
