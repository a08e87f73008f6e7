# The tests of the painted parts, the About box and the document dialogs (buttons_test.cpp,
# logo_about_test.cpp, main_window_parts_test.cpp) run the window code of this program with the
# resources of VTXPLug1.dll; their shared fixture comes in here, and they run vortica.exe.
target_sources(vortica_plugin_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugin_parts_support.cpp)
add_dependencies(vortica_plugin_window_tests vortica)

# A host that opens the real window for the README's screenshots (tools/screenshots.sh).
add_executable(vortica_screenshot_host screenshot_host.cpp gate_host.rc)
target_compile_definitions(vortica_screenshot_host PRIVATE VORTICA_GATE_VARIANT=1)
target_link_libraries(vortica_screenshot_host PRIVATE vortica_common shell32)
add_dependencies(vortica_screenshot_host VTXPLug1)
