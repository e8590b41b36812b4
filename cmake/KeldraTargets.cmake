# Library sources compiled on their own, not in a unity batch: their file-local names clash with another
# file's of the same library, a type of theirs in an anonymous namespace is a member's type (which would warn
# as if in a header), or they include GLib, which Qt's `signals` keyword breaks.
set(KELDRA_UNITY_APART
    core/crypto/KeldraKey.cpp
    core/fs/PrivateFiles.cpp
    core/index/BackupIndex.cpp
    design/controls/CodeBoxes.cpp
    design/controls/OLCheckbox.cpp
    design/controls/OLConfirmation.cpp
    design/controls/OLMenuPicker.cpp
    design/controls/OLSearchField.cpp
    design/controls/OLTextField.cpp
    design/data/ThroughputChart.cpp
    design/focus/FocusInView.cpp
    design/status/StatusChip.cpp
    drive/run/GroupFlush.cpp
    drive/run/SourceReadAhead.cpp
    gallery/KitLayoutEntries.cpp
    gallery/SettingsEntries.cpp
    localportal/KeldraRoutes.cpp
    onboarding/settings/SettingsOptions.cpp
    onboarding/setup/ChoiceRow.cpp
    onboarding/setup/DeviceStep.cpp
    onboarding/setup/SourceRows.cpp
    platform/secrets/LibsecretStore.cpp
    screens/backups/DriveRow.cpp
    screens/overview/SignalOverview.cpp
    screens/popover/TrayPopover.cpp
    screens/sources/SourceRow.cpp
    screens/sources/SourcesColumn.cpp
    service/api/PortalSession.cpp
    service/types/PortalLinks.cpp
)
# Libraries compiled file by file: the application model's coroutine frames hold values of its files'
# anonymous-namespace types, which in a batch would warn as members of a header's type.
set(KELDRA_UNITY_APART_LIBRARIES keldra_app)

# keldra_unity_batches(<target> <batch size> <sources...>): compiles the target in unity batches, but for
# the sources KELDRA_UNITY_APART keeps apart. The source properties are set in the calling folder.
function(keldra_unity_batches target batch)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    foreach(source ${ARGN})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
        if(rel IN_LIST KELDRA_UNITY_APART)
            set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# keldra_library(<target> [DEPS <targets...>])
# One library per subsystem folder: every .cpp below the folder (sub-folders included, `main` files excluded)
# joins it. Includes are written from the repository root ("core/crypto/KeldraKey.h").
function(keldra_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(pattern ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    if(sources)
        add_library(${target} STATIC ${sources})
        # Compiled in unity batches like the tests (tests/CMakeLists.txt): most of a file's compile time goes
        # to the Qt and standard headers. Small batches keep the rebuild after one file's change short. A file
        # whose file-local names clash with another's is kept apart (KELDRA_UNITY_APART above).
        if(NOT KELDRA_LIBFUZZER AND NOT target IN_LIST KELDRA_UNITY_APART_LIBRARIES)
            keldra_unity_batches(${target} 4 ${sources})
        endif()
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    else()
        # A subsystem with no code yet still names its dependencies for those who link it.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# keldra_test_dir(<dir> LABEL <label> [OWN_PROGRAM] DEPS <targets...>)
# Every .cpp in <dir> is compiled as the object library test_<folder>, and the folders of one label are
# linked into one GoogleTest program, tests_<label> (keldra_test_programs): linking a program with the
# sanitizers and every library costs more than compiling most test folders. Its tests carry <label>, and
# ctest runs each test suite in a process of its own (keldra_test_suites). OWN_PROGRAM makes the folder a program of its own,
# test_<folder>: for tests that replace C library functions for the whole process, or that set up the
# application differently from the rest of their label.
function(keldra_test_dir dir)
    cmake_parse_arguments(ARG "OWN_PROGRAM" "LABEL" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${dir})
    string(REPLACE "/" "_" name "${rel}")
    set(target test_${name})
    set(libs keldra_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(ARG_OWN_PROGRAM)
        add_executable(${target} ${sources})
        target_link_libraries(${target} PRIVATE ${libs})
        keldra_test_program_setup(${target} ${ARG_LABEL} ${CMAKE_CURRENT_BINARY_DIR})
        return()
    endif()
    add_library(${target} OBJECT ${sources})
    target_link_libraries(${target} PUBLIC ${libs})
    target_compile_definitions(${target} PRIVATE
        KELDRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KELDRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set_property(GLOBAL APPEND PROPERTY KELDRA_TEST_PARTS_${ARG_LABEL} ${target})
    set_property(GLOBAL APPEND PROPERTY KELDRA_TEST_LIBS_${ARG_LABEL} ${libs})
endfunction()

function(keldra_test_program_setup target label workdir)
    target_compile_definitions(${target} PRIVATE
        KELDRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KELDRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    keldra_test_suites(${target} ${label} ${workdir})
endfunction()

# keldra_test_suites(<program> <label> <workdir>)
# ctest runs each test suite (fixture) of the program in one process of its own, as the ctest test named
# after the suite (`ctest -R AppModelPassphrase`); one test alone is `<program> --gtest_filter=Suite.Test`.
# A sanitized process costs about a second to start and end, more than most tests. The suites are listed when
# ctest runs, as gtest_discover_tests does in PRE_TEST mode, and again only after the program changes
# (cmake/KeldraTestSuites.cmake).
function(keldra_test_suites program label workdir)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KeldraTestSuites.cmake)
    file(GENERATE OUTPUT ${base}_include.cmake CONTENT "\
set(keldra_program [==[$<TARGET_FILE:${program}>]==])
set(keldra_suites [==[${base}.cmake]==])
if(NOT EXISTS \"\${keldra_program}\")
    add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)
else()
    if(NOT EXISTS \"\${keldra_suites}\" OR NOT \"\${keldra_suites}\" IS_NEWER_THAN \"\${keldra_program}\" OR
       NOT \"\${keldra_suites}\" IS_NEWER_THAN [==[${script}]==] OR
       NOT \"\${keldra_suites}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
        include([==[${script}]==])
        keldra_write_suite_tests(PROGRAM \"\${keldra_program}\" OUTPUT \"\${keldra_suites}\"
            WORKING_DIRECTORY [==[${workdir}]==] LABEL ${label} DISCOVERY_TIMEOUT 60
            SECONDS_FIRST 300 SECONDS_EACH_MORE 150 SECONDS_AT_MOST 1800)
    endif()
    include(\"\${keldra_suites}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# keldra_test_programs(<labels...>): the one program of each label, from the folders keldra_test_dir gathered.
function(keldra_test_programs)
    foreach(label ${ARGN})
        get_property(parts GLOBAL PROPERTY KELDRA_TEST_PARTS_${label})
        if(NOT parts)
            continue()
        endif()
        get_property(libs GLOBAL PROPERTY KELDRA_TEST_LIBS_${label})
        list(REMOVE_DUPLICATES libs)
        set(objects)
        foreach(part ${parts})
            list(APPEND objects $<TARGET_OBJECTS:${part}>)
        endforeach()
        set(program tests_${label})
        add_executable(${program} ${objects})
        target_link_libraries(${program} PRIVATE ${libs})
        # A folder's own dependencies (a program its tests start) are the program's.
        add_dependencies(${program} ${parts})
        keldra_test_suites(${program} ${label} ${CMAKE_CURRENT_BINARY_DIR})
    endforeach()
endfunction()

# keldra_fuzz_target(<subsystem> <name> SOURCE <file> LABEL <label> FUZZED <targets...> LIBS <targets...>)
# One fuzz target, tests/<subsystem>/fuzz/<file>, with its kept inputs in corpus/<name>/ and the inputs that
# once crashed it in regressions/<name>/. With KELDRA_LIBFUZZER (clang, scripts/fuzz) it becomes the
# libFuzzer program fuzz_<subsystem>_<name>, linked to FUZZED. In the ordinary build it links LIBS with a
# replay main that runs every kept input as a test, and a second test runs the libFuzzer program a few
# seconds on the kept corpus (scripts/fuzz --smoke; the fuzz build is made once by the keldra_fuzz_build
# fixture).
function(keldra_fuzz_target subsystem name)
    cmake_parse_arguments(ARG "" "SOURCE;LABEL" "FUZZED;LIBS" ${ARGN})
    set(program fuzz_${subsystem}_${name})
    if(KELDRA_LIBFUZZER)
        add_executable(${program} ${ARG_SOURCE})
        target_compile_options(${program} PRIVATE -fsanitize=fuzzer)
        target_link_options(${program} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${program} PRIVATE ${ARG_FUZZED})
        return()
    endif()
    add_executable(${program}_replay ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/tests/support/fuzz/FuzzReplayMain.cpp)
    target_link_libraries(${program}_replay PRIVATE ${ARG_LIBS})
    add_test(NAME ${subsystem}_fuzz_replay_${name}
             COMMAND ${program}_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}
                     ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name})
    set_tests_properties(${subsystem}_fuzz_replay_${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
    add_test(NAME ${subsystem}_fuzz_smoke_${name}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz --smoke ${name} ${KELDRA_FUZZ_SMOKE_SECONDS}
                     ${KELDRA_FUZZ_BUILD_DIR})
    set_tests_properties(${subsystem}_fuzz_smoke_${name} PROPERTIES
        LABELS ${ARG_LABEL} TIMEOUT 300 FIXTURES_REQUIRED keldra_fuzz_build)
endfunction()
