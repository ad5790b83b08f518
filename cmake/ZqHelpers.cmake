# zq_core_sources(): adds every .cpp below the calling folder to zqstudio_core.
function(zq_core_sources)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    target_sources(zqstudio_core PRIVATE ${_srcs})
endfunction()

# zq_test_suite(<folder> [LIBS ...] [RESOURCE_LOCK ...]): one GoogleTest executable per
# folder, built from every .cpp in tests/<folder>, each test case registered with CTest.
function(zq_test_suite folder)
    cmake_parse_arguments(ARG "" "" "LIBS;RESOURCE_LOCK;SOURCES" ${ARGN})
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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
    gtest_discover_tests(${_target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        TEST_PREFIX "${folder}." PROPERTIES ${_props})
endfunction()

# zq_benchmark(<name> <sources...> [LIBS ...]): a Google Benchmark program bench_<name>.
function(zq_benchmark name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS} ${ZQ_PROGRAM_VALUES_SOURCE})
    target_link_libraries(bench_${name} PRIVATE zqstudio_core benchmark::benchmark ${ARG_LIBS})
endfunction()

# zq_add_subfolders([EXCLUDE name...]): add_subdirectory for every child folder of the
# calling folder that has a CMakeLists.txt, in name order.
function(zq_add_subfolders)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _children)
    foreach(_child IN LISTS _children)
        if(NOT _child IN_LIST ARG_EXCLUDE AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endfunction()
