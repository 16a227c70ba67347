# The release package for Windows users (CPack, ZIP): the program, sqlite3.dll, the database
# tool, a db.db3 of the newest IEEE registry data the build reaches, the double-clickable update
# of it, a short user's README that says how old the data is, and the licence.
# The files come from ORVELANTH_IEEE_FILES_DIR, updated from ORVELANTH_DATA_SOURCE at build time
# where that is set (the top CMakeLists.txt).
set(_ieee_dir ${ORVELANTH_IEEE_FILES_DIR})
set(_ieee_files ${ORVELANTH_IEEE_FILES})
set(_package ${CMAKE_BINARY_DIR}/package)
set(ORVELANTH_PACKAGE_DB ${_package}/db.db3)
set(_readme ${_package}/README.txt)
set(_update_script "${_package}/${ORVELANTH_UPDATE_SCRIPT}")

# The Windows tool makes it under Wine, so the package's database is the tool's own work; the
# README is made with it, as it tells the data's date, and the script too, as both name the
# files the tool fetches.
add_custom_command(OUTPUT ${ORVELANTH_PACKAGE_DB} ${_readme} ${_update_script}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_package}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:orvelanth-db>
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DIEEE_FILES=${_ieee_dir}
            -DSOURCE=${ORVELANTH_DATA_SOURCE} -DOUTPUT=${ORVELANTH_PACKAGE_DB}
            -DREADME_IN=${PROJECT_SOURCE_DIR}/docs/README-Windows.txt -DREADME_OUT=${_readme}
            -DPROJECT_VERSION=${PROJECT_VERSION}
            -DORVELANTH_UPDATE_SCRIPT=${ORVELANTH_UPDATE_SCRIPT}
            -DSCRIPT_IN=${PROJECT_SOURCE_DIR}/docs/update-vendor-data.cmd
            -DSCRIPT_OUT=${_update_script}
            -P ${PROJECT_SOURCE_DIR}/cmake/PackageDatabase.cmake
    DEPENDS orvelanth-db ${_ieee_files} ${PROJECT_SOURCE_DIR}/cmake/PackageDatabase.cmake
            ${PROJECT_SOURCE_DIR}/docs/README-Windows.txt
            ${PROJECT_SOURCE_DIR}/docs/update-vendor-data.cmd
    COMMENT "Making the packaged db.db3 from ${_ieee_dir} (updated from ORVELANTH_DATA_SOURCE \
where that is set)"
    VERBATIM)
add_custom_target(package_database ALL DEPENDS ${ORVELANTH_PACKAGE_DB} ${_readme} ${_update_script})

install(TARGETS orvelanth orvelanth-db RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:sqlite3> ${ORVELANTH_PACKAGE_DB} DESTINATION .)
# The texts with Windows line ends, so Notepad of any age shows their lines (the README and the
# update script get them where they are made, with the registry files the tool names).
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${_package}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${_readme} ${_package}/LICENSE.txt ${_update_script} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME OrvelanthViewer)
set(CPACK_PACKAGE_FILE_NAME OrvelanthViewer-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/dist)
include(CPack)
