# The core libraries the program and its tools share: base, telemetry, maps and view, standard C++
# only (Qt appears in app/ and the GL parts of view/, which src/CMakeLists.txt adds). Included by
# src/CMakeLists.txt and by the tools built on their own (tools/standalone.cmake), so the sources,
# the map key definitions and the link lines exist once.
# Expects Threads to be found and VOSTRELL_MAP_KEY and VOSTRELL_MAP_FALLBACK_SHIFT to be set.
set(vostrell_core_source_dir ${CMAKE_CURRENT_LIST_DIR})

# vostrell_core_library(<target> <folder under src>): a static library of the folder's sources.
function(vostrell_core_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${vostrell_core_source_dir}/${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${vostrell_core_source_dir})
endfunction()

vostrell_core_library(vostrell_base base)
target_link_libraries(vostrell_base PUBLIC Threads::Threads)
if(WIN32)
  target_link_libraries(vostrell_base PUBLIC ws2_32)
endif()

vostrell_core_library(vostrell_telemetry telemetry)
target_link_libraries(vostrell_telemetry PUBLIC vostrell_base)

vostrell_core_library(vostrell_view view)
target_link_libraries(vostrell_view PUBLIC vostrell_base vostrell_telemetry vostrell_maps)

vostrell_core_library(vostrell_maps maps)
target_link_libraries(vostrell_maps PUBLIC vostrell_base vostrell_telemetry)
target_compile_definitions(vostrell_maps PRIVATE
  VOSTRELL_MAP_KEY="${VOSTRELL_MAP_KEY}"
  VOSTRELL_MAP_FALLBACK_SHIFT=${VOSTRELL_MAP_FALLBACK_SHIFT})

# Recordings of the telemetry a session takes in: zstd-compressed chunks. zstd from its CMake
# package where one is installed (vcpkg), else its pkg-config file (Debian's libzstd-dev); a
# cross build without zstd for its target leaves recordings out and says so.
find_package(zstd CONFIG QUIET)
if(TARGET zstd::libzstd_static)
  set(vostrell_zstd_target zstd::libzstd_static)
elseif(TARGET zstd::libzstd_shared)
  set(vostrell_zstd_target zstd::libzstd_shared)
elseif(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  set(vostrell_zstd_target PkgConfig::ZSTD)
endif()
if(vostrell_zstd_target)
  # Seen from every folder (the imported target is only seen here), for the benchmark's baseline.
  add_library(vostrell_zstd INTERFACE)
  target_link_libraries(vostrell_zstd INTERFACE ${vostrell_zstd_target})
  vostrell_core_library(vostrell_recording recording)
  target_link_libraries(vostrell_recording PUBLIC vostrell_telemetry vostrell_base PRIVATE vostrell_zstd)
else()
  message(STATUS "zstd not found for this target: recordings are left out")
endif()
