# Fails when a lower layer includes a header of a higher one, which the
# compiler does not catch: a header of the UI library that pulls in no widget
# compiles in the core library, and its symbols resolve once a program links
# both libraries.
#   - Only the launcher (UI/Dialog/MainDlg/) and the program's entry include
#     the launcher's headers: editors, their bases and everything below them
#     must not reach up to it.
#   - No source of the core library includes a header of the UI library, a
#     generated form, or a header of Qt's GUI and widget modules.
# Run by CTest: cmake -DSOURCE_DIR=<src> -DCORE_LIST=<file> -DUI_LIST=<file> -P CheckLayers.cmake
# The two files hold the libraries' source lists as CMake lists.

foreach(var SOURCE_DIR CORE_LIST UI_LIST)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CheckLayers.cmake needs -D${var}=...")
    endif()
endforeach()

file(READ ${CORE_LIST} core_sources)
file(READ ${UI_LIST} ui_sources)
set(ui_headers)
foreach(f ${ui_sources})
    if(f MATCHES "\\.h$")
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
        list(APPEND ui_headers ${rel})
    endif()
endforeach()
set(core_files)
foreach(f ${core_sources})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    list(APPEND core_files ${rel})
endforeach()

file(GLOB_RECURSE all_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(faults)
foreach(rel ${all_files})
    get_filename_component(dir ${SOURCE_DIR}/${rel} DIRECTORY)
    list(FIND core_files ${rel} core_index)
    file(STRINGS ${SOURCE_DIR}/${rel} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
        if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
            continue()
        endif()
        set(inc ${CMAKE_MATCH_1})
        # The path of the included file below src/, as the compiler finds it:
        # beside the includer first, then from src/; empty outside src/.
        set(target "")
        if(EXISTS ${dir}/${inc} AND NOT IS_DIRECTORY ${dir}/${inc})
            get_filename_component(abs ${dir}/${inc} ABSOLUTE)
            file(RELATIVE_PATH target ${SOURCE_DIR} ${abs})
        elseif(EXISTS ${SOURCE_DIR}/${inc} AND NOT IS_DIRECTORY ${SOURCE_DIR}/${inc})
            get_filename_component(abs ${SOURCE_DIR}/${inc} ABSOLUTE)
            file(RELATIVE_PATH target ${SOURCE_DIR} ${abs})
        endif()

        if((target MATCHES "^UI/Dialog/MainDlg/" OR inc MATCHES "(^|/)ui_MainDlg\\.h$")
           AND NOT rel MATCHES "^UI/Dialog/MainDlg/" AND NOT rel STREQUAL "main.cpp")
            list(APPEND faults "${rel} includes the launcher's ${inc}")
        endif()

        if(core_index GREATER -1)
            list(FIND ui_headers "${target}" ui_index)
            if(ui_index GREATER -1)
                list(APPEND faults "${rel} (core library) includes ${inc} of the UI library")
            elseif(inc MATCHES "(^|/)ui_[^/]*\\.h$")
                list(APPEND faults "${rel} (core library) includes the generated form ${inc}")
            elseif(inc MATCHES "^Qt(Gui|Widgets)/")
                list(APPEND faults "${rel} (core library) includes ${inc}")
            endif()
        endif()
    endforeach()
endforeach()

list(LENGTH core_files core_count)
list(LENGTH all_files all_count)
if(core_count EQUAL 0 OR all_count EQUAL 0)
    message(FATAL_ERROR "No sources found under ${SOURCE_DIR}: nothing was checked")
endif()
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
message(STATUS "Layering holds: ${all_count} files, ${core_count} of them in the core library")
