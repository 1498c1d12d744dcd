# The system's sources for one platform, relative to the repository: every room, and the
# platform layer's files for that system. macOS takes the POSIX files less the two it has its
# own of. CMakeLists.txt and scripts/build-macos.sh both take the list from here.
#   volumary_sources(<windows|posix|macos> <variable>)
# As a script, prints the list one a line: cmake -DPLATFORM=macos -P cmake/sources.cmake
function(volumary_sources platform out)
  set(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
  get_filename_component(root ${root} ABSOLUTE)
  # A configured build looks again when files come or go; a script run has no build to redo.
  set(depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(depends)
  endif()
  file(GLOB common RELATIVE ${root} ${depends}
    ${root}/ffgl/*.cpp ${root}/framework/*.cpp ${root}/effect/*.cpp ${root}/slices/*.cpp
    ${root}/geometry/*.cpp ${root}/platform/*.cpp)
  if(platform STREQUAL "windows")
    file(GLOB system RELATIVE ${root} ${depends} ${root}/platform/windows/*.cpp)
  else()
    file(GLOB system RELATIVE ${root} ${depends} ${root}/platform/posix/*.cpp)
  endif()
  if(platform STREQUAL "macos")
    list(REMOVE_ITEM system platform/posix/gl_proc_address.cpp platform/posix/documents.cpp)
    file(GLOB macos RELATIVE ${root} ${depends} ${root}/platform/macos/*.cpp)
    list(APPEND system ${macos})
  endif()
  set(${out} ${common} ${system} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  volumary_sources(${PLATFORM} sources)
  foreach(source ${sources})
    message(NOTICE ${source})
  endforeach()
endif()
