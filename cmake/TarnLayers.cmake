# Layers are object libraries: every object file of a layer, and with it every static
# registration of a persistent class, ends up in whatever links the layer. A static
# archive would silently drop registrars that nothing references.
#
# tarn_layer(<name> DIR <dir> [INCLUDE_FILE <list>] [EXCLUDE_FILE <list>])
#   Sources are the *.cpp files of <dir>. INCLUDE_FILE / EXCLUDE_FILE name a text file
#   of source names (one per line, relative to <dir>) that select a second layer from
#   the same folder, so that no two layers depend on each other.
set_property(GLOBAL PROPERTY TARN_LAYER_ORDER "")

function(_tarn_read_list file out)
    set(result "")
    if(EXISTS ${PROJECT_SOURCE_DIR}/${file})
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     ${PROJECT_SOURCE_DIR}/${file})
        file(STRINGS ${PROJECT_SOURCE_DIR}/${file} lines)
        foreach(line IN LISTS lines)
            string(STRIP "${line}" line)
            if(line AND NOT line MATCHES "^#")
                list(APPEND result ${line})
            endif()
        endforeach()
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tarn_layer name)
    cmake_parse_arguments(L "" "DIR;INCLUDE_FILE;EXCLUDE_FILE" "" ${ARGN})
    file(GLOB all CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${L_DIR}
         ${PROJECT_SOURCE_DIR}/${L_DIR}/*.cpp)
    set(srcs "")
    if(L_INCLUDE_FILE)
        _tarn_read_list(${L_INCLUDE_FILE} chosen)
        foreach(f IN LISTS all)
            if(f IN_LIST chosen)
                list(APPEND srcs ${PROJECT_SOURCE_DIR}/${L_DIR}/${f})
            endif()
        endforeach()
    else()
        set(excluded "")
        if(L_EXCLUDE_FILE)
            _tarn_read_list(${L_EXCLUDE_FILE} excluded)
        endif()
        foreach(f IN LISTS all)
            if(NOT f IN_LIST excluded)
                list(APPEND srcs ${PROJECT_SOURCE_DIR}/${L_DIR}/${f})
            endif()
        endforeach()
    endif()
    get_property(order GLOBAL PROPERTY TARN_LAYER_ORDER)
    if(srcs)
        add_library(${name} OBJECT ${srcs})
        target_link_libraries(${name} PUBLIC tarn_common tarnplatform ZLIB::ZLIB JPEG::JPEG
                              Threads::Threads)
        list(APPEND order ${name})
        set_property(GLOBAL PROPERTY TARN_LAYER_ORDER ${order})
    endif()
endfunction()

# tarn_link_layers(<target> <last-layer>): links every layer up to and including
# <last-layer> (all layers when <last-layer> is ALL) directly into <target>, since the
# objects of an object library reach only the targets that link it directly.
function(tarn_link_layers target last)
    get_property(order GLOBAL PROPERTY TARN_LAYER_ORDER)
    foreach(layer IN LISTS order)
        target_link_libraries(${target} PRIVATE ${layer})
        if(layer STREQUAL last)
            break()
        endif()
    endforeach()
endfunction()
