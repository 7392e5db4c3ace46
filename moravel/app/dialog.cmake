# The Qt half of moravel/app: the main dialog, the about box and the
# `moravel` program. moravel_dialog holds everything but main() so the
# tests link the very dialog the program shows.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(moravel_dialog STATIC
  about_dlg.cpp
  moravel_app.cpp
  moravel_dialog_template.cpp
  moravel_dlg.cpp
  moravel_icon.cpp
  qt_dialog_bridge.cpp
  qt_prompts.cpp
  qt_template_builder.cpp)
set_target_properties(moravel_dialog PROPERTIES AUTOMOC ON)
target_include_directories(moravel_dialog PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(moravel_dialog PUBLIC moravel_workflows Qt6::Widgets)
qt_add_resources(moravel_dialog moravel_icons
  PREFIX /moravel
  FILES
    icons/moravel_16.png
    icons/moravel_24.png
    icons/moravel_32.png
    icons/moravel_48.png
    icons/moravel_64.png
    icons/moravel_128.png
    icons/moravel_256.png)

add_executable(moravel WIN32 moravel_main.cpp)
target_link_libraries(moravel PRIVATE moravel_dialog)

# Renders the dialogs for the README (scripts/screenshot.d/moravel.sh).
add_executable(moravel-screenshot moravel_screenshot.cpp)
target_link_libraries(moravel-screenshot PRIVATE moravel_dialog)
