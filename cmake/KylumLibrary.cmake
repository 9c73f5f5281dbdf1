# One static library per folder, in layer order: platform <- kit <- controls
# <- subsystems <- shell <- app. Each library sees only its own headers and those of the
# libraries it declares, so an include of a folder that is not declared (an
# upward include, or a cycle) fails to build.
#
# The headers are reached as "folder/Name.h" through a private include root
# per library that holds nothing but a link to that one folder: putting the
# source tree itself on the include path would let every folder see every
# other.

set(KYLUM_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# Makes (once) an include root in which "folder/..." resolves to the source
# folder, and returns its path.
function(kylum_include_root out folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${KYLUM_INCLUDE_ROOTS}/${root_name})
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# kylum_library(<target> FOLDER <folder> [DEPENDS <targets>...]
#               [EXCLUDE <subfolders>...])
# Every dependency must already be defined: libraries are declared in layer
# order, so a dependency on a later (higher) one is an error here. The
# excluded subfolders of the folder (modules of their own) are left out.
function(kylum_library target)
  cmake_parse_arguments(arg "" "FOLDER" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.cpp
    ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.h)
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${arg_FOLDER}/${excluded}/")
  endforeach()
  add_library(${target} STATIC ${sources})
  kylum_include_root(root ${arg_FOLDER})
  target_include_directories(${target} PUBLIC ${root})
  foreach(dep IN LISTS arg_DEPENDS)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${target} depends on ${dep}, which is not declared "
        "before it: libraries depend only on layers below them")
    endif()
    target_link_libraries(${target} PUBLIC ${dep})
  endforeach()
endfunction()
