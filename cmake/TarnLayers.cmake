# The layers of the system and the helpers that declare and link them.
#
# The order below is the one place that says which layer comes before which: a layer may use
# only layers before it, and of those only the ones its folder's CMakeLists.txt names (USES),
# with everything they use in turn. Layers of folders still to come are already listed, so
# the layer check (tools/layers.sh) knows the place of the first file added to a new folder;
# until the folder declares its target, such a file may use every layer before its own.
#
# Each folder holds one layer, named for its path (ui/framework holds ui_framework), but for
# the two shared libraries: the platform's and the module, which the driver entry's folder
# links from every layer and which has no sources of its own.
set(TARN_LAYER_ORDER
    # layer                     folder
    tarnplatform                platform            # the operating system's services (shared library)
    resources                   resources           # resource scripts and their ids
    kv                          kv                  # the foundation class library
    persist                     persist             # the persistent object framework
    fonts_description           fonts/description   # the device font description the model holds
    model                       model               # the printer and settings model
    persist_model               persist/model       # stream holders, settings-tree stream, record store
    winnt40_services            winnt40/services    # locks, critical errors, factory, query providers
    fonts_storage               fonts/storage       # font storage locations and data files, imports
    graphics                    graphics            # commands, graphic model, byte blocks, output channel
    fonts                       fonts               # font database, TrueType files, caches, text fonts
    graphics_text               graphics/text       # text strings and text graphics (need the fonts)
    filters                     filters             # the pipeline element and the page filters
    model_peripherals           model/peripherals   # peripheral composite and printer (pipeline elements)
    output_raster               output/raster       # scan-line stages, row compressors, JPEG
    output                      output              # output-driver base (the drivers reach the raster)
    output_jobcontrol           output/jobcontrol   # the job-control writer
    output_vql_escape           output/vql/escape   # escape templates and the output record (stand alone)
    output_vql                  output/vql          # the VQL 5 driver
    output_xl_stream            output/xl/stream    # the XL stream library (stands alone)
    output_xl                   output/xl           # the XL driver
    output_postscript           output/postscript   # the PostScript driver
    winnt40                     winnt40             # driver server, per-printer objects, exported calls
    ui_framework                ui/framework        # the property-sheet framework
    ui_pages                    ui/pages            # the feature pages
    fonts_pages                 fonts/pages         # font manager page and font DIMM dialogs
    tarnui                      winnt40             # the module: its exported entry points, all layers
    # Build steps after the module: they use the system's layers, the module none of theirs.
    reference                   reference           # the reference printers' model, from the model
    reference_builder           reference/builder   # the step that saves their driver data files
    # The host program's commands that drive a job through the pipeline in its own process.
    host_page                   host/page           # the representative page
    host_pipeline               host/pipeline       # the job command builder, filters and a recorder
)

# Headers that only tests, benchmarks, fuzz targets and the host program may include: the
# interface through which they arrange the simulated machine, and the job readers (the
# host's dump command reads job files with them).
set(TARN_TEST_ONLY_HEADERS platform/store/Machine.h tests/output/JobBytes.h
                           tests/output/JobControlReader.h tests/output/vql/VqlReader.h
                           tests/output/xl/stream/XlReader.h)
# The other sides of the simulated machine (the screen and what printers recorded, the person
# at the desktop): the platform's own services drive them too, the module never.
set(TARN_MACHINE_HEADERS platform/gdi/GdiMachine.h platform/ui/Desktop.h)

# _tarn_layer_rank(<layer> <out>): the layer's position in the order, or -1.
function(_tarn_layer_rank layer out)
    set(rank -1)
    set(i 0)
    foreach(entry IN LISTS TARN_LAYER_ORDER)
        math(EXPR even "${i} % 2")
        if(even EQUAL 0)
            math(EXPR position "${i} / 2")
            if(entry STREQUAL layer)
                set(rank ${position})
                break()
            endif()
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    set(${out} ${rank} PARENT_SCOPE)
endfunction()

# _tarn_layer_folder(<layer> <out>): the folder the order gives the layer (a layer may bear
# the name of a folder, as fonts does, so only the layer column is searched).
function(_tarn_layer_folder layer out)
    _tarn_layer_rank(${layer} rank)
    math(EXPR index "${rank} * 2 + 1")
    list(GET TARN_LAYER_ORDER ${index} folder)
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

# tarn_layer_folders(<out>): the folders of the order, each once, lowest first.
function(tarn_layer_folders out)
    set(folders "")
    set(i 0)
    foreach(entry IN LISTS TARN_LAYER_ORDER)
        math(EXPR odd "${i} % 2")
        if(odd EQUAL 1)
            list(APPEND folders ${entry})
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(${out} ${folders} PARENT_SCOPE)
endfunction()

# _tarn_register(<layer> <uses...>): checks the declaration against the order and records it.
function(_tarn_register layer)
    _tarn_layer_rank(${layer} rank)
    if(rank EQUAL -1)
        message(FATAL_ERROR "${layer} is not in TARN_LAYER_ORDER (cmake/TarnLayers.cmake)")
    endif()
    _tarn_layer_folder(${layer} folder)
    file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT here STREQUAL folder)
        message(FATAL_ERROR "${layer} belongs to ${folder}/CMakeLists.txt, not ${here}")
    endif()
    foreach(used IN LISTS ARGN)
        if(used STREQUAL "ALL")
            continue()
        endif()
        _tarn_layer_rank(${used} used_rank)
        if(used_rank EQUAL -1 OR NOT used_rank LESS rank)
            message(FATAL_ERROR "${layer} may use only layers before it; ${used} is not one")
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TARN_DECLARED_LAYERS ${layer})
    set_property(GLOBAL PROPERTY TARN_USES_${layer} ${ARGN})
endfunction()

# tarn_layer(<name> [USES <layers>...] [LIBRARIES <libraries>...] SOURCES <files>...)
#   Declares a layer of the order as a library of the files named (headers and sources,
#   relative to the calling folder), allowed to use the layers named and what they use.
#   A layer with sources is an object library: every object file, and with it every static
#   registration of a persistent class, reaches whatever links the layer (a static archive
#   would silently drop registrars that nothing references). A layer of headers alone is an
#   interface library.
function(tarn_layer name)
    cmake_parse_arguments(L "" "" "USES;LIBRARIES;SOURCES" ${ARGN})
    _tarn_register(${name} ${L_USES})
    set(compiled ${L_SOURCES})
    list(FILTER compiled INCLUDE REGEX "\\.(c|cpp)$")
    if(compiled)
        add_library(${name} OBJECT ${L_SOURCES})
        target_link_libraries(${name} PUBLIC tarn_common tarnplatform ${L_USES} ${L_LIBRARIES})
    else()
        add_library(${name} INTERFACE ${L_SOURCES})
        target_link_libraries(${name} INTERFACE tarn_common tarnplatform ${L_USES}
                              ${L_LIBRARIES})
    endif()
endfunction()

# tarn_layer_target(<target> [USES <layers>... | ALL]): declares a target made otherwise
# (the platform's shared library, the module) as the layer of the order of that name; its
# files are its sources.
function(tarn_layer_target target)
    cmake_parse_arguments(L "" "" "USES" ${ARGN})
    _tarn_register(${target} ${L_USES})
endfunction()

# _tarn_closure(<layer> <out>): the layer and every layer it may use.
function(_tarn_closure layer out)
    get_property(declared GLOBAL PROPERTY TARN_DECLARED_LAYERS)
    _tarn_layer_rank(${layer} rank)
    set(result ${layer})
    if(NOT layer IN_LIST declared)
        # A layer still to come may use every layer before it.
        set(i 0)
        foreach(entry IN LISTS TARN_LAYER_ORDER)
            math(EXPR even "${i} % 2")
            math(EXPR position "${i} / 2")
            if(even EQUAL 0 AND position LESS rank)
                list(APPEND result ${entry})
            endif()
            math(EXPR i "${i} + 1")
        endforeach()
    else()
        get_property(uses GLOBAL PROPERTY TARN_USES_${layer})
        if(uses STREQUAL "ALL")
            set(uses "")
            set(i 0)
            foreach(entry IN LISTS TARN_LAYER_ORDER)
                math(EXPR even "${i} % 2")
                math(EXPR position "${i} / 2")
                if(even EQUAL 0 AND position LESS rank)
                    list(APPEND uses ${entry})
                endif()
                math(EXPR i "${i} + 1")
            endforeach()
        endif()
        foreach(used IN LISTS uses)
            _tarn_closure(${used} more)
            list(APPEND result ${more})
        endforeach()
    endif()
    list(REMOVE_DUPLICATES result)
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# tarn_link_layers(<target> <layer>... | ALL): links the layers named, and every layer they
# use, directly into <target>: the objects of an object library reach only the targets that
# link it directly. ALL links every declared layer below the module.
function(tarn_link_layers target)
    get_property(declared GLOBAL PROPERTY TARN_DECLARED_LAYERS)
    set(layers ${ARGN})
    if(layers STREQUAL "ALL")
        # Every declared layer before the module; the build steps after it stay out.
        _tarn_layer_rank(tarnui module_rank)
        set(layers "")
        foreach(layer IN LISTS declared)
            _tarn_layer_rank(${layer} rank)
            if(rank LESS module_rank)
                list(APPEND layers ${layer})
            endif()
        endforeach()
    endif()
    set(all "")
    foreach(layer IN LISTS layers)
        _tarn_closure(${layer} closure)
        list(APPEND all ${closure})
    endforeach()
    list(REMOVE_DUPLICATES all)
    foreach(layer IN LISTS all)
        if(layer IN_LIST declared AND NOT layer STREQUAL "tarnplatform")
            target_link_libraries(${target} PRIVATE ${layer})
        endif()
    endforeach()
    target_link_libraries(${target} PRIVATE tarn_common tarnplatform)
endfunction()

# tarn_test_layer(<layer>): the calling test folder tests that layer: its files may include
# the layer, what it uses, and the test helpers of those layers and of tests/support.
function(tarn_test_layer layer)
    file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY TARN_TEST_FOLDERS "${here}=${layer}")
endfunction()

# tarn_write_layer_map(<file>): writes what the layer check reads: the order, what each
# layer may use, which layer each named file belongs to, the folders that declare their
# targets (a file there that no target names is an error), the test folders and the
# test-only headers.
function(tarn_write_layer_map file)
    get_property(declared GLOBAL PROPERTY TARN_DECLARED_LAYERS)
    set(text "# Written by CMake from the layer declarations, read by tools/layers.sh.\n")
    set(i 0)
    foreach(entry IN LISTS TARN_LAYER_ORDER)
        math(EXPR even "${i} % 2")
        if(even EQUAL 0)
            set(layer ${entry})
        else()
            math(EXPR rank "${i} / 2")
            string(APPEND text "order ${layer} ${rank} ${entry}\n")
            _tarn_closure(${layer} closure)
            list(JOIN closure " " allowed)
            string(APPEND text "allow ${layer} ${allowed}\n")
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    foreach(layer IN LISTS declared)
        if(NOT TARGET ${layer})
            message(FATAL_ERROR "layer ${layer} was declared but has no target")
        endif()
        get_property(uses GLOBAL PROPERTY TARN_USES_${layer})
        foreach(used IN LISTS uses)
            if(NOT used STREQUAL "ALL" AND NOT used IN_LIST declared)
                message(FATAL_ERROR "${layer} uses ${used}, which no folder declares")
            endif()
        endforeach()
        _tarn_layer_folder(${layer} folder)
        string(APPEND text "declared ${folder}\n")
        get_target_property(dir ${layer} SOURCE_DIR)
        get_target_property(sources ${layer} SOURCES)
        if(NOT sources)
            set(sources "") # the module has no sources of its own
        endif()
        foreach(source IN LISTS sources)
            if(NOT IS_ABSOLUTE ${source})
                set(source ${dir}/${source})
            endif()
            file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
            string(FIND "${source}" "${folder}/" at)
            if(NOT at EQUAL 0)
                message(FATAL_ERROR "${layer} names ${source}, which is not in ${folder}/")
            endif()
            string(APPEND text "file ${source} ${layer}\n")
        endforeach()
    endforeach()
    get_property(tests GLOBAL PROPERTY TARN_TEST_FOLDERS)
    foreach(entry IN LISTS tests)
        string(REPLACE "=" " " entry ${entry})
        string(APPEND text "tests ${entry}\n")
    endforeach()
    foreach(header IN LISTS TARN_TEST_ONLY_HEADERS)
        string(APPEND text "testonly ${header}\n")
    endforeach()
    foreach(header IN LISTS TARN_MACHINE_HEADERS)
        string(APPEND text "machine ${header}\n")
    endforeach()
    file(WRITE ${file} ${text})
endfunction()
