# tarn_add_resources(<target> <script.rc> [DEPENDS <file>...])
#   Compiles a resource script with the resource compiler of the mingw-w64 binutils into
#   the standard binary resource format and embeds the result in <target> as the note
#   that the platform's resource functions read (platform/kernel/ResourceImage.h), so that
#   the library's instance handle finds them. Scripts are UTF-8 (#pragma code_page(65001))
#   and may include headers from the repository root, such as platform/ui/Styles.h, and other
#   scripts of their folder.
find_program(TARN_WINDRES x86_64-w64-mingw32-windres)
if(NOT TARN_WINDRES)
    message(FATAL_ERROR "x86_64-w64-mingw32-windres not found: run tools/deps.sh")
endif()

function(tarn_add_resources target script)
    cmake_parse_arguments(R "" "" "DEPENDS" ${ARGN})
    get_filename_component(name ${script} NAME_WE)
    get_filename_component(directory ${script} DIRECTORY)
    set(compiled ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.res)
    # Scripts may include other scripts and pictures of their folder: a change to any of them
    # compiles the resources again.
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/ui/Styles.h ${directory}/*.h
         ${directory}/*.rc ${directory}/*.bmp ${directory}/*.cur ${directory}/*.ico)
    add_custom_command(
        OUTPUT ${compiled}
        COMMAND ${TARN_WINDRES} --preprocessor=cpp -DRC_INVOKED -I${PROJECT_SOURCE_DIR}
                -I${directory} -J rc -O res -i ${script} -o ${compiled}
        DEPENDS ${script} ${headers} ${R_DEPENDS}
        WORKING_DIRECTORY ${directory}
        COMMENT "Compiling the resources of ${target}"
        VERBATIM)
    set(note ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_resources.cpp)
    file(CONFIGURE OUTPUT ${note}
         CONTENT "// Made by the build: embeds the compiled resources of ${target}.\n#include \"platform/kernel/ResourceNote.h\"\nTARN_RESOURCE_NOTE(\"${compiled}\")\n")
    # The generated file is no source of the target's layer: it comes in as an object library.
    add_library(${target}_resources OBJECT ${note})
    target_link_libraries(${target}_resources PRIVATE tarn_common)
    set_source_files_properties(${note} PROPERTIES OBJECT_DEPENDS ${compiled})
    target_link_libraries(${target} PRIVATE ${target}_resources)
endfunction()
