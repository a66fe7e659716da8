# Fails when the controller session reaches above its floor: a library other than the wire
# format and the platform's core and serial ports, or a header of the programs or of the
# user's terminal (host/term/: the cell screen, the keyboard, the console), included directly
# or through the headers it includes.
#   SOURCE_DIR  the project's sources     ROOM_DIR  the room's folder
#   SOURCES     the room's sources        LINKED    the libraries it links
cmake_minimum_required(VERSION 3.25)
set(allowed_libraries mx8k_protocol mx8k_host_core mx8k_host_serial)
foreach(library IN LISTS LINKED)
    if(NOT library IN_LIST allowed_libraries)
        message(FATAL_ERROR "the session links ${library}")
    endif()
endforeach()

# The programs, and the platform's room of the user's terminal.
set(above "^(ctlpanel|cmdterm|dishcal|sim)/" "^host/term/")

# Every file reached, from the room's sources on, through the project's own headers.
set(todo "")
foreach(source IN LISTS SOURCES)
    list(APPEND todo "${ROOM_DIR}/${source}")
endforeach()
set(seen "")
while(todo)
    list(POP_FRONT todo file)
    if(file IN_LIST seen)
        continue()
    endif()
    list(APPEND seen "${file}")
    file(STRINGS "${file}" lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
        foreach(pattern IN LISTS above)
            if(header MATCHES "${pattern}")
                get_filename_component(name "${file}" NAME)
                message(FATAL_ERROR "the session reaches ${header}, reached through ${name}")
            endif()
        endforeach()
        if(EXISTS "${SOURCE_DIR}/${header}")
            list(APPEND todo "${SOURCE_DIR}/${header}")
        elseif(EXISTS "${ROOM_DIR}/${header}")
            list(APPEND todo "${ROOM_DIR}/${header}")
        endif()
    endforeach()
endwhile()
list(LENGTH seen count)
message(STATUS "the session reaches ${count} files of its own floor and below")
