# The web engine's default user agent names the engine's version and the
# Chromium version it is made from. Both are read here, at configure time,
# so that the app can send the same user agent without loading the engine
# (which would make the first frame much slower). Included from
# platform/CMakeLists.txt after find_package(Qt6 ... WebEngineCore).
#
# KYLUM_CHROMIUM_VERSION may be given by hand where the query cannot run
# (a cross build).

if(NOT Qt6WebEngineCore_VERSION)
  message(FATAL_ERROR "Qt6 WebEngineCore was not found; it is needed for the web user agent")
endif()

if(NOT KYLUM_CHROMIUM_VERSION OR (DEFINED KYLUM_CHROMIUM_VERSION_OF
   AND NOT KYLUM_CHROMIUM_VERSION_OF STREQUAL Qt6WebEngineCore_VERSION))
  try_run(chromium_query_ran chromium_query_built
    SOURCE_FROM_FILE chromium_version_query.cpp ${CMAKE_CURRENT_LIST_DIR}/ChromiumVersionQuery.cpp.in
    CMAKE_FLAGS -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    LINK_LIBRARIES Qt6::WebEngineCore
    CXX_STANDARD 20
    COMPILE_OUTPUT_VARIABLE chromium_query_build_log
    RUN_OUTPUT_VARIABLE chromium_query_output)
  if(NOT chromium_query_built OR NOT chromium_query_ran EQUAL 0
     OR NOT chromium_query_output MATCHES "^[0-9]+(\\.[0-9]+)+$")
    message(FATAL_ERROR "Could not learn the web engine's Chromium version "
      "(set KYLUM_CHROMIUM_VERSION by hand):\n${chromium_query_build_log}\n${chromium_query_output}")
  endif()
  set(KYLUM_CHROMIUM_VERSION "${chromium_query_output}" CACHE STRING
    "Chromium version of the installed web engine" FORCE)
  set(KYLUM_CHROMIUM_VERSION_OF "${Qt6WebEngineCore_VERSION}" CACHE INTERNAL
    "Web engine version that KYLUM_CHROMIUM_VERSION was read from")
  message(STATUS "Web engine ${Qt6WebEngineCore_VERSION}, Chromium ${KYLUM_CHROMIUM_VERSION}")
endif()

set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/WebUserAgent.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  KYLUM_WEBENGINE_VERSION="${Qt6WebEngineCore_VERSION}"
  KYLUM_CHROMIUM_VERSION="${KYLUM_CHROMIUM_VERSION}")
