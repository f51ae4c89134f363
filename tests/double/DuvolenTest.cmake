# Test helpers shared by every folder below tests/. Included from tests/CMakeLists.txt before any
# test folder, so the functions and folders below are known everywhere.
#
#   duvolen_add_test(<target> <sources...> [LABELS <labels...>])
#     A GoogleTest program with gtest_main, linking duvolen_runtime; each test its own process.
#
#   duvolen_add_double_test(<target> <sources...> [LIBRARY_DIR <dir>] [NO_UNIT_INIT] [LABELS <labels...>])
#     A GoogleTest program that talks to the middle-library double: links duvolen_runtime, the
#     double's control library (MiddleDouble.h) and a main that runs InitializeUnits() before the
#     tests and FinalizeUnits() after them (NO_UNIT_INIT: plain gtest_main instead). Every
#     discovered test runs with LD_LIBRARY_PATH=<dir> (default: the complete double,
#     ${DUVOLEN_DOUBLE_DIR}; ${DUVOLEN_DOUBLE_MISSING_EXPORT_DIR} has the build without
#     "LoadRight"; ${DUVOLEN_DOUBLE_EMPTY_DIR} has none) and with MONO_REGISTRY_PATH at a store
#     that holds .NET release 461808 (${DUVOLEN_TEST_REGISTRY}).

set(DUVOLEN_DOUBLE_DIR ${CMAKE_BINARY_DIR}/tests/double)
set(DUVOLEN_DOUBLE_MISSING_EXPORT_DIR ${CMAKE_BINARY_DIR}/tests/double/missing-export)
set(DUVOLEN_DOUBLE_EMPTY_DIR ${CMAKE_BINARY_DIR}/tests/double/empty)
set(DUVOLEN_TEST_REGISTRY ${CMAKE_BINARY_DIR}/tests/double/registry)
file(MAKE_DIRECTORY ${DUVOLEN_DOUBLE_EMPTY_DIR})
file(WRITE "${DUVOLEN_TEST_REGISTRY}/LocalMachine/software/microsoft/net framework setup/ndp/v4/full/values.xml"
  "<values>\n  <value name=\"Release\" type=\"int\">461808</value>\n</values>\n")

# Every test of the program in its own process, with the given environment and labels.
function(_duvolen_discover_tests target environment labels)
  set(props ENVIRONMENT "${environment}")
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${target} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
endfunction()

function(duvolen_add_test target)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE duvolen_runtime GTest::gtest_main GTest::gmock)
  _duvolen_discover_tests(${target} "MONO_REGISTRY_PATH=${DUVOLEN_TEST_REGISTRY}" "${ARG_LABELS}")
endfunction()

function(duvolen_add_double_test target)
  cmake_parse_arguments(ARG "NO_UNIT_INIT" "LIBRARY_DIR" "LABELS" ${ARGN})
  if(NOT ARG_LIBRARY_DIR)
    set(ARG_LIBRARY_DIR ${DUVOLEN_DOUBLE_DIR})
  endif()
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_NO_UNIT_INIT)
    target_link_libraries(${target} PRIVATE duvolen_runtime duvolen_middle_double GTest::gtest_main GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE duvolen_double_main duvolen_runtime duvolen_middle_double GTest::gmock)
  endif()
  add_dependencies(${target} duvolen_middle32_double duvolen_middle32_double_missing_export)
  _duvolen_discover_tests(${target}
    "LD_LIBRARY_PATH=${ARG_LIBRARY_DIR}\\;MONO_REGISTRY_PATH=${DUVOLEN_TEST_REGISTRY}" "${ARG_LABELS}")
endfunction()
