# The shell: page files and window icon compiled in, the command channel, the
# window; and the program quorel-edr-gui.
pkg_check_modules(QUOREL_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(QUOREL_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(QUOREL_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

# Build-time helpers. They run during the build, so never with the leak
# checker of a sanitizer build.
add_executable(embed_assets ${PROJECT_SOURCE_DIR}/tools/embed_assets.cpp)
target_include_directories(embed_assets PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(embed_assets PRIVATE PkgConfig::QUOREL_BROTLI quorel_warnings)
add_executable(embed_icon ${PROJECT_SOURCE_DIR}/tools/embed_icon.cpp)
target_include_directories(embed_icon PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(embed_icon PRIVATE PkgConfig::QUOREL_PIXBUF quorel_warnings)
set(QUOREL_TOOL_ENV ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0)

# Every file of frontend/ becomes one entry of the FrontendAssets table.
file(GLOB_RECURSE QUOREL_FRONTEND_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/frontend/*)
set(QUOREL_FRONTEND_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/frontend_assets.cpp)
add_custom_command(
  OUTPUT ${QUOREL_FRONTEND_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${QUOREL_TOOL_ENV} $<TARGET_FILE:embed_assets> ${QUOREL_FRONTEND_CPP} ${PROJECT_SOURCE_DIR}/frontend
          ${QUOREL_FRONTEND_FILES}
  DEPENDS embed_assets ${QUOREL_FRONTEND_FILES}
  COMMENT "Embedding the page files"
  VERBATIM)

set(QUOREL_ICON_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon.cpp)
add_custom_command(
  OUTPUT ${QUOREL_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${QUOREL_TOOL_ENV} $<TARGET_FILE:embed_icon> ${QUOREL_ICON_CPP} ${PROJECT_SOURCE_DIR}/icons/icon.png
  DEPENDS embed_icon ${PROJECT_SOURCE_DIR}/icons/icon.png
  COMMENT "Embedding the window icon"
  VERBATIM)

# The parts without GTK: asset lookup and content types, the channel's
# checks, permissions, settings and page scripts. Unit tests link these.
add_library(quorel_shell_core STATIC
  shell/application_settings.cpp
  shell/asset_resolver.cpp
  shell/channel.cpp
  shell/content_type.cpp
  shell/invoke_key.cpp
  shell/link_opener.cpp
  shell/page_scripts.cpp
  shell/permissions.cpp
  ${QUOREL_FRONTEND_CPP}
  ${QUOREL_ICON_CPP})
target_include_directories(quorel_shell_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quorel_shell_core PUBLIC quorel_commands PkgConfig::QUOREL_BROTLI PRIVATE quorel_warnings)

# The window, the web view and the two private schemes.
add_library(quorel_shell STATIC
  shell/application.cpp
  shell/scheme_reply.cpp
  shell/web_shell.cpp)
target_link_libraries(quorel_shell PUBLIC quorel_shell_core PkgConfig::QUOREL_GTK PRIVATE quorel_warnings)

add_executable(quorel-edr-gui main.cpp)
target_link_libraries(quorel-edr-gui PRIVATE quorel_shell quorel_warnings)

# cmake --install puts the program at /opt/quorel/quorel-edr-gui.
install(TARGETS quorel-edr-gui RUNTIME DESTINATION /opt/quorel)
