# Layers are object libraries: every object file of a layer, and with it every static
# registration of a persistent class, ends up in whatever links the layer. A static
# archive would silently drop registrars that nothing references.
#
# tarn_layer(<name> DIR <dir> [INCLUDE_FILE <list>] [EXCLUDE_FILE <list>...]
#            [EXTRA_FILE <list>])
#   Sources are the *.cpp files of <dir>. The lists are text files naming sources by their
#   path from the repository root, one per line ('#' starts a comment):
#   INCLUDE_FILE keeps only the listed files of <dir> and EXCLUDE_FILE drops them, so that
#   one folder can feed two layers without the two depending on each other; EXTRA_FILE adds
#   files of other folders, for the few classes of a later subsystem that an earlier layer
#   is built on.
set_property(GLOBAL PROPERTY TARN_LAYER_ORDER "")

function(_tarn_read_list file out)
    set(result "")
    if(EXISTS ${PROJECT_SOURCE_DIR}/${file})
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     ${PROJECT_SOURCE_DIR}/${file})
        file(STRINGS ${PROJECT_SOURCE_DIR}/${file} lines)
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "#.*$" "" line "${line}")
            string(STRIP "${line}" line)
            if(line)
                list(APPEND result ${line})
            endif()
        endforeach()
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tarn_layer name)
    cmake_parse_arguments(L "" "DIR;INCLUDE_FILE;EXTRA_FILE" "EXCLUDE_FILE" ${ARGN})
    file(GLOB all CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
         ${PROJECT_SOURCE_DIR}/${L_DIR}/*.cpp)
    set(chosen "")
    if(L_INCLUDE_FILE)
        _tarn_read_list(${L_INCLUDE_FILE} listed)
        foreach(f IN LISTS all)
            if(f IN_LIST listed)
                list(APPEND chosen ${f})
            endif()
        endforeach()
    else()
        set(chosen ${all})
    endif()
    foreach(list_file IN LISTS L_EXCLUDE_FILE)
        _tarn_read_list(${list_file} excluded)
        list(REMOVE_ITEM chosen ${excluded})
    endforeach()
    if(L_EXTRA_FILE)
        _tarn_read_list(${L_EXTRA_FILE} extra)
        foreach(f IN LISTS extra)
            if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${f})
                message(FATAL_ERROR "${L_EXTRA_FILE} names ${f}, which does not exist")
            endif()
            list(APPEND chosen ${f})
        endforeach()
    endif()
    set(srcs "")
    foreach(f IN LISTS chosen)
        list(APPEND srcs ${PROJECT_SOURCE_DIR}/${f})
    endforeach()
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
