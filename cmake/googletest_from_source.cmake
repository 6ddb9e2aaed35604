# Builds GoogleTest from VOSTRELL_GTEST_SOURCE_DIR with the project's compiler and gives it the names
# an installed GoogleTest has (GTest::gtest, GTest::gtest_main; recent GoogleTest versions define
# them themselves), so tests/ links either the same way.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# The C runtime CMake picks for the project (MSVC: the DLL one).
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VOSTRELL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main)
  # Its sources are not ours to keep free of the project's warnings.
  target_compile_options(${library} PRIVATE -w)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
