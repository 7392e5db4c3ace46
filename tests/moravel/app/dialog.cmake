# Tests of Moravel's Qt dialog, offscreen, with the stand-in device in process.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(moravel_dialog_test
  dialog_test_main.cpp
  dialog_bridge_test.cpp
  dialog_main_test.cpp
  dialog_prompts_test.cpp
  dialog_workflow_test.cpp)
set_target_properties(moravel_dialog_test PROPERTIES AUTOMOC ON)
target_include_directories(moravel_dialog_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(moravel_dialog_test PRIVATE
  moravel_dialog moravel_devsim Qt6::Test GTest::gtest)
gtest_discover_tests(moravel_dialog_test
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
