# wine_tests.cmake: how the cross-built GoogleTest programs run under Wine through CTest.
#
# Each test program is one CTest test, run whole by scripts/wine-run.sh. Listing the tests of
# a program means starting Wine for it before any test runs, and a fresh Wine prefix takes
# longer to make than discovery waits; one Wine start per program is also far cheaper than one
# per test. A failing program shows GoogleTest's own report of the failed tests.
set(MV_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
set(MV_WINE_TEST_TIMEOUT 900)

# Takes the place of GoogleTest's discovery for every gtest_discover_tests() in tests/, so the
# test lists stay the same for the native and the windows build. Discovery options are ignored.
function(gtest_discover_tests target)
  add_test(NAME ${target} COMMAND bash ${MV_WINE_RUN} $<TARGET_FILE:${target}> --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES TIMEOUT ${MV_WINE_TEST_TIMEOUT})
endfunction()
