# The release package for Windows users (CPack, ZIP): the program, sqlite3.dll, the database
# tool, a db.db3 built from the IEEE registry files, a short user's README and the licence.
# The files come from ORVELANTH_IEEE_DATA_DIR or, when its oui.txt is older, from
# /var/lib/ieee-data, where Debian's update-ieee-data writes newer ones.
set(_ieee_dir ${ORVELANTH_IEEE_DATA_DIR})
if(EXISTS /var/lib/ieee-data/oui.txt AND
   NOT ${ORVELANTH_IEEE_DATA_DIR}/oui.txt IS_NEWER_THAN /var/lib/ieee-data/oui.txt)
    set(_ieee_dir /var/lib/ieee-data)
endif()
set(_ieee_files ${_ieee_dir}/oui.txt ${_ieee_dir}/mam.txt ${_ieee_dir}/oui36.txt ${_ieee_dir}/iab.txt)
set(ORVELANTH_PACKAGE_DB ${CMAKE_BINARY_DIR}/package/db.db3)

# The Windows tool builds it under Wine, so the package's database is the tool's own work.
add_custom_command(OUTPUT ${ORVELANTH_PACKAGE_DB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND orvelanth-db build -o ${ORVELANTH_PACKAGE_DB} ${_ieee_files}
    DEPENDS orvelanth-db ${_ieee_files}
    COMMENT "Building the packaged db.db3 from ${_ieee_dir}"
    VERBATIM)
add_custom_target(package_database ALL DEPENDS ${ORVELANTH_PACKAGE_DB})

install(TARGETS orvelanth orvelanth-db RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:sqlite3> ${ORVELANTH_PACKAGE_DB} DESTINATION .)
# The texts with Windows line ends, so Notepad of any age shows their lines.
configure_file(${PROJECT_SOURCE_DIR}/docs/README-Windows.txt ${CMAKE_BINARY_DIR}/package/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME OrvelanthViewer)
set(CPACK_PACKAGE_FILE_NAME OrvelanthViewer-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/dist)
include(CPack)
