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
