# Makes the release package's db.db3 and the README that tells how old its data is, at build time
# (cmake -P); without README_IN, the database that the native tool installs alone. The database is built from the IEEE files of Debian's ieee-data, then, where SOURCE
# (ORVELANTH_DATA_SOURCE: an address or a folder) is given, updated from there: the newer data of
# the two is shipped. A source that cannot be reached leaves Debian's data, with a warning.
#   -DTOOL=orvelanth-db -DEMULATOR=wine (or empty) -DIEEE_FILES=FOLDER|a.txt|b.txt|... (build's inputs)
#   -DSOURCE=URL|FOLDER (or empty) -DOPTIONS=--opt|... (for the tests' small files)
#   -DOUTPUT=db.db3 -DREADME_IN=README-Windows.txt -DREADME_OUT=README.txt
#   -DPROJECT_VERSION=... -DORVELANTH_UPDATE_SCRIPT=...
#   -DSCRIPT_IN=update-vendor-data.cmd -DSCRIPT_OUT=... (optional)
# The README and the script name the registry files as the tool's update --help lists them.
cmake_minimum_required(VERSION 3.25)

# What the messages call it: the package's, or the installed one (-DWHAT=installed).
if(NOT DEFINED WHAT)
    set(WHAT "package's")
endif()

string(REPLACE "|" ";" _files "${IEEE_FILES}")
string(REPLACE "|" ";" _options "${OPTIONS}")
# Windows-1252, whatever code page the build machine's locale gives Wine: a user's first update
# on Windows converts it to that system's own.
list(APPEND _options --encoding windows-1252)

# run_tool(RESULT OUTPUT ARG...): the tool's exit code and its standard output and error together.
function(run_tool result output)
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN}
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    string(REPLACE "\r" "" _out "${_out}")
    string(STRIP "${_out}" _out)
    set(${result} "${_rc}" PARENT_SCOPE)
    set(${output} "${_out}" PARENT_SCOPE)
endfunction()

# The data date that orvelanth-db info shows for the database.
function(data_date db result)
    run_tool(_rc _out info --db ${db})
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "orvelanth-db info --db ${db} failed:\n${_out}")
    endif()
    string(REGEX MATCH "(^|\n)data\t([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])" _match "${_out}")
    if(NOT _match)
        message(FATAL_ERROR "${db} has no data date:\n${_out}")
    endif()
    set(${result} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

set(_debian ${OUTPUT}.ieee-data)
set(_updated ${OUTPUT}.updated)
file(REMOVE ${_debian} ${_updated} ${_debian}-journal ${_updated}-journal)

run_tool(_rc _out build -o ${_debian} ${_files} ${_options})
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "orvelanth-db build of the ${WHAT} db.db3 failed:\n${_out}")
endif()
data_date(${_debian} _debian_date)
set(_chosen ${_debian})
set(ORVELANTH_DATA_DATE ${_debian_date})
set(ORVELANTH_DATA_ORIGIN "the files of Debian's ieee-data package")

if(NOT "${SOURCE}" STREQUAL "")
    # A user name and password in the address stay out of the build's log and the README.
    string(REGEX REPLACE "^([a-zA-Z]+://)[^/@]*@" "\\1" _shown "${SOURCE}")
    file(COPY_FILE ${_debian} ${_updated})
    run_tool(_rc _out update --db ${_updated} --from ${SOURCE} ${_options})
    if(NOT _rc EQUAL 0)
        message(WARNING "The ${WHAT} db.db3 could not be updated from ${_shown}, so it holds "
                        "Debian's ieee-data of ${_debian_date}:\n${_out}")
    else()
        data_date(${_updated} _updated_date)
        if(_updated_date STRLESS _debian_date)
            message(WARNING "${_shown} has older data (${_updated_date}) than Debian's ieee-data "
                            "(${_debian_date}): the ${WHAT} db.db3 keeps Debian's")
        else()
            message(STATUS "The ${WHAT} db.db3 updated from ${_shown}:\n${_out}")
            set(_chosen ${_updated})
            set(ORVELANTH_DATA_DATE ${_updated_date})
            if(_shown MATCHES "^[a-zA-Z]+://([^/:]+)")
                set(ORVELANTH_DATA_ORIGIN "the registry files of ${CMAKE_MATCH_1}")
            else()
                set(ORVELANTH_DATA_ORIGIN "registry files downloaded from the IEEE")
            endif()
        endif()
    endif()
endif()
message(STATUS "The ${WHAT} db.db3: the data of ${ORVELANTH_DATA_DATE}, from "
               "${ORVELANTH_DATA_ORIGIN}")

file(RENAME ${_chosen} ${OUTPUT})
file(REMOVE ${_debian} ${_updated})
if(NOT DEFINED README_IN)
    return() # the installed database: no README beside it
endif()

# Every file update fetches, from the tool's own list of them: "  https://.../oui/oui.txt and
# oui.csv   (MA-L)" a registry. A folder with the CSV files alone is refused for a db.db3 made
# from the text files, so the README names each file. The lines end in CRLF, as
# configure_file makes the others.
run_tool(_rc _help update --help)
string(REGEX MATCHALL "\n  https?://[^ \n]*/[^ \n/]+( and [^ \n]+)? +\\(" _help_lines "${_help}")
set(ORVELANTH_REGISTRY_FILES "")
foreach(_line IN LISTS _help_lines)
    string(REGEX MATCH "(https?://[^ \n]*/)([^ \n/]+)( and ([^ \n]+))?" _match "${_line}")
    set(_urls "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_4)
        list(APPEND _urls "${CMAKE_MATCH_1}${CMAKE_MATCH_4}")
    endif()
    foreach(_url IN LISTS _urls)
        string(APPEND ORVELANTH_REGISTRY_FILES "    ${_url}\r\n")
    endforeach()
endforeach()
if(ORVELANTH_REGISTRY_FILES STREQUAL "")
    message(FATAL_ERROR "orvelanth-db update --help lists no registry files:\n${_help}")
endif()
string(REGEX REPLACE "\r\n$" "" ORVELANTH_REGISTRY_FILES "${ORVELANTH_REGISTRY_FILES}")

# With Windows line ends, so Notepad of any age shows its lines.
configure_file(${README_IN} ${README_OUT} @ONLY NEWLINE_STYLE CRLF)
# cmd.exe needs them too, as it reads a script with LF line ends wrongly where a label or a
# block stands.
if(DEFINED SCRIPT_IN)
    configure_file(${SCRIPT_IN} ${SCRIPT_OUT} @ONLY NEWLINE_STYLE CRLF)
endif()
