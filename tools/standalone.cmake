# The common start of a tool built on its own (cmake -S tools/<tool>), included right after the
# tool's project(): the project's language settings and warnings, the map key of the top-level
# CMakeLists.txt, and the core libraries from src/core_libraries.cmake, the same definition the
# whole project uses. Sets vostrell_root to the repository root.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
if(MSVC)
  add_compile_options(/W4 /utf-8)
else()
  add_compile_options(-Wall -Wextra -Wpedantic)
endif()
get_filename_component(vostrell_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The map key lives in the project's top-level CMakeLists; read it from there so the terrain is
# always scrambled with the shift the viewer is built with.
file(STRINGS ${vostrell_root}/CMakeLists.txt key_line REGEX "^set\\(VOSTRELL_MAP_KEY \"")
file(STRINGS ${vostrell_root}/CMakeLists.txt shift_line REGEX "^set\\(VOSTRELL_MAP_FALLBACK_SHIFT \"")
string(REGEX MATCH "\"([^\"]*)\"" _ "${key_line}")
set(key_default "${CMAKE_MATCH_1}")
string(REGEX MATCH "\"([^\"]*)\"" _ "${shift_line}")
set(shift_default "${CMAKE_MATCH_1}")
if(key_default STREQUAL "" OR shift_default STREQUAL "")
  message(FATAL_ERROR
          "cannot find VOSTRELL_MAP_KEY / VOSTRELL_MAP_FALLBACK_SHIFT in ${vostrell_root}/CMakeLists.txt")
endif()
set(VOSTRELL_MAP_KEY "${key_default}" CACHE STRING "Key text of the map files")
set(VOSTRELL_MAP_FALLBACK_SHIFT "${shift_default}" CACHE STRING "Fallback byte shift of the map files")

find_package(Threads REQUIRED)
include(${vostrell_root}/src/core_libraries.cmake)
