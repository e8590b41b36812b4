# Read by ctest (through the include file keldra_test_suites writes, cmake/KeldraTargets.cmake): lists a
# GoogleTest program's tests and writes one ctest test per test suite, each running its suite's tests in one
# process (`--gtest_filter=<suite>.*`). A sanitized test process costs about a second to start and end, more
# than most tests, so a process per suite rather than per test. The list is written again only when the
# program (or this file) is newer than it.
#
# keldra_write_suite_tests(PROGRAM <file> OUTPUT <file> WORKING_DIRECTORY <dir> LABEL <label>
#     DISCOVERY_TIMEOUT <s> SECONDS_FIRST <s> SECONDS_EACH_MORE <s> SECONDS_AT_MOST <s>)
# A suite's TIMEOUT is SECONDS_FIRST for its first test and SECONDS_EACH_MORE for each other, at most
# SECONDS_AT_MOST: the bound only ends a hang, and the process of a hung test names it in its last
# "[ RUN      ]" line.

# The suites of a `--gtest_list_tests` listing, in its order, each with its number of tests: the lists
# <out_suites> and <out_counts>. A suite's line is its name and a dot (a typed suite's is followed by
# "  # TypeParam = …"); each of its tests is a line below it, indented.
function(keldra_parse_test_listing listing out_suites out_counts)
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites)
    set(counts)
    set(count 0)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
            if(suites)
                list(APPEND counts ${count})
            endif()
            list(APPEND suites "${CMAKE_MATCH_1}")
            set(count 0)
        elseif(line MATCHES "^  [A-Za-z0-9_/]+( +#.*)?$" AND suites)
            # A test whose name begins with DISABLED_ runs only when asked for by name: it is not counted.
            if(NOT line MATCHES "^  DISABLED_")
                math(EXPR count "${count} + 1")
            endif()
        endif()
    endforeach()
    if(suites)
        list(APPEND counts ${count})
    endif()
    set(${out_suites} "${suites}" PARENT_SCOPE)
    set(${out_counts} "${counts}" PARENT_SCOPE)
endfunction()

function(keldra_write_suite_tests)
    cmake_parse_arguments(ARG ""
        "PROGRAM;OUTPUT;WORKING_DIRECTORY;LABEL;DISCOVERY_TIMEOUT;SECONDS_FIRST;SECONDS_EACH_MORE;SECONDS_AT_MOST"
        "" ${ARGN})
    execute_process(
        COMMAND "${ARG_PROGRAM}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${ARG_PROGRAM} failed (${result}):\n${listing}${errors}")
    endif()
    keldra_parse_test_listing("${listing}" suites counts)

    # A suite whose every test was skipped (and none failed) shows as skipped. gtest prints the skipped tests
    # last when nothing failed, so a failure's list (or a sanitizer's report at exit) after them never matches.
    set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

    set(script "")
    foreach(suite count IN ZIP_LISTS suites counts)
        if(count EQUAL 0 OR suite MATCHES "^DISABLED_")
            continue()
        endif()
        math(EXPR timeout "${ARG_SECONDS_FIRST} + ${ARG_SECONDS_EACH_MORE} * (${count} - 1)")
        if(timeout GREATER ARG_SECONDS_AT_MOST)
            set(timeout ${ARG_SECONDS_AT_MOST})
        endif()
        # Before ctest has timed a suite (a fresh clone), the larger suites start first and the small ones
        # fill the end, so no long suite starts last beside idle cores.
        string(APPEND script
            "add_test([==[${suite}]==] [==[${ARG_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${ARG_LABEL}]==] TIMEOUT ${timeout}"
            " COST ${count} WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]"
            " SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==])\n")
    endforeach()
    file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
