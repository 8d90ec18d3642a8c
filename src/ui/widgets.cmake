# The desktop program: widgets library (everything but main) and Kelvora.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets PrintSupport Svg)
find_package(X11)

qt_add_library(kelvora_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ui_commands.h
  ${CMAKE_CURRENT_LIST_DIR}/ui_fonts.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_fonts.h
  ${CMAKE_CURRENT_LIST_DIR}/app_settings.cpp ${CMAKE_CURRENT_LIST_DIR}/app_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/input_data_dlg.cpp ${CMAKE_CURRENT_LIST_DIR}/input_data_dlg.h
  ${CMAKE_CURRENT_LIST_DIR}/about_dlg.cpp ${CMAKE_CURRENT_LIST_DIR}/about_dlg.h
  ${CMAKE_CURRENT_LIST_DIR}/area_view.cpp ${CMAKE_CURRENT_LIST_DIR}/area_view.h
  ${CMAKE_CURRENT_LIST_DIR}/map_view.cpp ${CMAKE_CURRENT_LIST_DIR}/map_view.h
  ${CMAKE_CURRENT_LIST_DIR}/graph_view.cpp ${CMAKE_CURRENT_LIST_DIR}/graph_view.h
  ${CMAKE_CURRENT_LIST_DIR}/spectrum_view.cpp ${CMAKE_CURRENT_LIST_DIR}/spectrum_view.h
  ${CMAKE_CURRENT_LIST_DIR}/equal_val_view.cpp ${CMAKE_CURRENT_LIST_DIR}/equal_val_view.h
  ${CMAKE_CURRENT_LIST_DIR}/sheet_tabs.cpp ${CMAKE_CURRENT_LIST_DIR}/sheet_tabs.h
  ${CMAKE_CURRENT_LIST_DIR}/kelvora_view.cpp ${CMAKE_CURRENT_LIST_DIR}/kelvora_view.h
  ${CMAKE_CURRENT_LIST_DIR}/data_view.cpp ${CMAKE_CURRENT_LIST_DIR}/data_view.h
  ${CMAKE_CURRENT_LIST_DIR}/frozen_header_panes.cpp ${CMAKE_CURRENT_LIST_DIR}/frozen_header_panes.h
  ${CMAKE_CURRENT_LIST_DIR}/control_panel.cpp ${CMAKE_CURRENT_LIST_DIR}/control_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/lock_indicators.cpp ${CMAKE_CURRENT_LIST_DIR}/lock_indicators.h
  ${CMAKE_CURRENT_LIST_DIR}/main_frame.cpp ${CMAKE_CURRENT_LIST_DIR}/main_frame.h
  ${CMAKE_CURRENT_LIST_DIR}/kelvora_app.cpp ${CMAKE_CURRENT_LIST_DIR}/kelvora_app.h
)
target_include_directories(kelvora_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelvora_ui
  PUBLIC Qt6::Widgets Qt6::PrintSupport kelvora_app kelvora_analysis kelvora_drawing
  PRIVATE kelvora_warnings)
target_compile_definitions(kelvora_ui PRIVATE KELVORA_VERSION="${PROJECT_VERSION}")
if(X11_FOUND AND X11_Xkb_FOUND)
  # Caps/Num/Scroll lock panes of the status bar read the X keyboard state.
  target_link_libraries(kelvora_ui PRIVATE X11::X11)
  target_compile_definitions(kelvora_ui PRIVATE KELVORA_HAVE_XKB=1)
endif()

set(kelvora_icon_dir ${PROJECT_SOURCE_DIR}/res/icons)
file(GLOB kelvora_icons CONFIGURE_DEPENDS ${kelvora_icon_dir}/*.svg)
qt_add_resources(kelvora_ui kelvora_icons
  PREFIX /icons
  BASE ${kelvora_icon_dir}
  FILES ${kelvora_icons})

qt_add_executable(Kelvora ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(Kelvora PRIVATE kelvora_ui Qt6::Svg kelvora_warnings)
set_target_properties(Kelvora PROPERTIES WIN32_EXECUTABLE ON)

install(TARGETS Kelvora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/kelvora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/kelvora-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kelvora.xml)
install(FILES ${kelvora_icon_dir}/kelvora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/res/help/index.html
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/help)

# The help page beside the program in the build tree, as F1 finds it.
configure_file(${PROJECT_SOURCE_DIR}/res/help/index.html ${CMAKE_CURRENT_BINARY_DIR}/help/index.html COPYONLY)
