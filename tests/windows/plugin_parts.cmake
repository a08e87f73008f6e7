# The painted parts of the plug-in, its About box and its document dialogs: one program that
# links the window code and takes the resources from VTXPLug1.dll beside it, run on a virtual
# display under Wine.
add_executable(vortica_plugin_parts_tests plugin_parts_support.cpp buttons_test.cpp logo_about_test.cpp
               main_window_parts_test.cpp)
target_link_libraries(vortica_plugin_parts_tests PRIVATE vortica_test_support vortica_plugin_window GTest::gtest_main)
add_dependencies(vortica_plugin_parts_tests VTXPLug1 vortica)
add_test(NAME vortica_plugin_parts_tests
         COMMAND bash ${CMAKE_SOURCE_DIR}/tools/run-windows-test.sh $<TARGET_FILE:vortica_plugin_parts_tests>)
set_tests_properties(vortica_plugin_parts_tests PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)

# A host that opens the real window for the README's screenshots (tools/screenshots.sh).
add_executable(vortica_screenshot_host screenshot_host.cpp gate_host.rc)
target_compile_definitions(vortica_screenshot_host PRIVATE VORTICA_GATE_VARIANT=1)
target_link_libraries(vortica_screenshot_host PRIVATE vortica_common)
add_dependencies(vortica_screenshot_host VTXPLug1)
