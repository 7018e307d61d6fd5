# Included by src/lanterna/CMakeLists.txt: builds the window player and
# links it into the lanterna command when SDL2 is there.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${PROJECT_BINARY_DIR}/src/window)
if(TARGET lanterna_window)
  target_link_libraries(lanterna PRIVATE lanterna_window)
  target_compile_definitions(lanterna PRIVATE LANTERNA_WINDOW_PLAYER=1)
endif()
