# The folders of src/ (and their suites in tests/) that ZQ_LOWER_LAYERS_ONLY configures,
# lowest first as in CONTRIBUTING.md's order.
set(ZQ_LOWER_LAYERS platform common geometry slicer)

# zq_lower_filter(<list-var>): with ZQ_LOWER_LAYERS_ONLY, drops the files of the list that
# include a header of a folder of src/ outside ZQ_LOWER_LAYERS (they wait for their move), or
# the header of a source left out before (a test of it), and records them in the global
# property ZQ_LOWER_LEFT_OUT; without the option, does nothing.
function(zq_lower_filter var)
    if(NOT ZQ_LOWER_LAYERS_ONLY)
        return()
    endif()
    file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*)
    set(_upper "")
    foreach(_f IN LISTS _folders)
        if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${_f} AND NOT _f IN_LIST ZQ_LOWER_LAYERS)
            list(APPEND _upper ${_f}/)
        endif()
    endforeach()
    # The headers of the sources of src/ left out so far.
    get_property(_left_out GLOBAL PROPERTY ZQ_LOWER_LEFT_OUT)
    foreach(_file IN LISTS _left_out)
        file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${_file})
        if(_rel MATCHES "^[a-z_]+/.*\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" "\\\\.h\"" _header ${_rel})
            list(APPEND _upper ${_header})
        endif()
    endforeach()
    list(JOIN _upper "|" _alternatives)
    set(_kept "")
    foreach(_file IN LISTS ${var})
        file(STRINGS ${_file} _hits REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${_alternatives})")
        if(_hits)
            set_property(GLOBAL APPEND PROPERTY ZQ_LOWER_LEFT_OUT ${_file})
        else()
            list(APPEND _kept ${_file})
        endif()
    endforeach()
    set(${var} ${_kept} PARENT_SCOPE)
endfunction()

# zq_core_sources(): adds every .cpp below the calling folder to zqstudio_core.
function(zq_core_sources)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    zq_lower_filter(_srcs)
    target_sources(zqstudio_core PRIVATE ${_srcs})
endfunction()

# zq_test_suite(<folder> [LIBS ...] [RESOURCE_LOCK ...] [LABELS ...]): one GoogleTest executable
# per folder, built from every .cpp in tests/<folder>, each test case registered with CTest.
function(zq_test_suite folder)
    cmake_parse_arguments(ARG "" "" "LIBS;RESOURCE_LOCK;LABELS;SOURCES" ${ARGN})
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    zq_lower_filter(_srcs)
    set(_target test_${folder})
    add_executable(${_target} ${_srcs} ${ARG_SOURCES})
    target_link_libraries(${_target} PRIVATE zqstudio_core zq_test_support GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
    if(TARGET zq_test_environment)
        target_link_libraries(${_target} PRIVATE zq_test_environment)
    endif()
    set(_props ENVIRONMENT "ZQ_TEST=1")
    if(ARG_RESOURCE_LOCK)
        list(APPEND _props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_LABELS)
        list(APPEND _props LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${_target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        TEST_PREFIX "${folder}." PROPERTIES ${_props})
endfunction()

# zq_benchmark(<name> <sources...> [LIBS ...] [WHOLE_PROCESS]): a Google Benchmark program
# bench_<name>. WHOLE_PROCESS: one measured as a whole process next to another program, whose
# road reads no printer configuration values and makes no render data. It goes without the
# installers of ZQ_PROGRAM_VALUES_SOURCE (they pull the printer, network, cloud and view code
# in) and links with --as-needed, so it loads only the shared libraries its road calls.
function(zq_benchmark name)
    cmake_parse_arguments(ARG "WHOLE_PROCESS" "" "LIBS" ${ARGN})
    if(ARG_WHOLE_PROCESS)
        add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
        target_link_options(bench_${name} PRIVATE -Wl,--as-needed)
    else()
        add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS} ${ZQ_PROGRAM_VALUES_SOURCE})
    endif()
    target_link_libraries(bench_${name} PRIVATE zqstudio_core benchmark::benchmark ${ARG_LIBS})
endfunction()

# zq_add_subfolders([LAYERS] [EXCLUDE name...]): add_subdirectory for every child folder of
# the calling folder that has a CMakeLists.txt, in name order. LAYERS marks the folders of
# the layers (src/, tests/): with ZQ_LOWER_LAYERS_ONLY only those in ZQ_LOWER_LAYERS are added.
function(zq_add_subfolders)
    cmake_parse_arguments(ARG "LAYERS" "" "EXCLUDE" ${ARGN})
    file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _children)
    foreach(_child IN LISTS _children)
        if(ARG_LAYERS AND ZQ_LOWER_LAYERS_ONLY AND NOT _child IN_LIST ZQ_LOWER_LAYERS)
            continue()
        endif()
        if(NOT _child IN_LIST ARG_EXCLUDE AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endfunction()
