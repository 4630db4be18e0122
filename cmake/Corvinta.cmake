# Helpers shared by every target: one library per source folder, one test
# executable per library, all sources found by globbing so that adding a file
# needs no edit here.

# corvinta_library(<target> DEPS <targets...>)
# Builds every .cpp/.h below the calling folder into a static library.
function(corvinta_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # Header-only for now.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# corvinta_test(<name> DEPS <targets...>)
# One GoogleTest executable from every .cpp below the calling folder; each
# test runs with offscreen Qt and a pinned process locale and time zone.
# WIDGETS links QtWidgets and runs the tests under a QApplication.
function(corvinta_test name)
  cmake_parse_arguments(ARG "WIDGETS" "FILTER" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} "${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp")
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    target_compile_definitions(${name} PRIVATE CORVINTA_TEST_WIDGETS=1)
  endif()
  # TestMain gives every test process its own scratch HOME and XDG folders
  # below the build folder and pins the time zone and locale. (The discovered
  # tests take a single ENVIRONMENT entry: gtest_discover_tests flattens a
  # list of them, so the rest is set by TestMain.)
  target_compile_definitions(${name} PRIVATE
    CORVINTA_TEST_SCRATCH="${CMAKE_BINARY_DIR}/test-scratch")
  # FILTER leaves out tests that the caller registers with properties of
  # their own (a gtest filter such as "-Postgres*").
  set(filter "")
  if(ARG_FILTER)
    set(filter TEST_FILTER "${ARG_FILTER}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    ${filter}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# corvinta_postgres_tests(<test executable>)
# Registers the executable's tests named Postgres* to run against the cloud
# tests' throwaway PostgreSQL cluster (the CTest fixture cloud_postgres), one
# at a time, through the cloud tests' server backend. The executable itself
# leaves them out with FILTER "-Postgres*".
function(corvinta_postgres_tests name)
  target_sources(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/platform/cloud/PostgresBackend.cpp")
  target_compile_definitions(${name} PRIVATE
    CORVINTA_TEST_PG_ENV="${CMAKE_BINARY_DIR}/cloud-postgres/server.env"
    CORVINTA_TEST_PG_CLUSTER="${CMAKE_SOURCE_DIR}/tests/platform/cloud/pg-cluster.sh")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "Postgres*"
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      FIXTURES_REQUIRED cloud_postgres
      RESOURCE_LOCK cloud_postgres)
endfunction()
