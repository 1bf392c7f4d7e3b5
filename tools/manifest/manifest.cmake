# The manifests for deployment tools, part of setupkit_lib.
set(tools_manifest ${CMAKE_CURRENT_LIST_DIR})
target_sources(setupkit_lib PRIVATE
  ${tools_manifest}/installer_facts.cpp
  ${tools_manifest}/winget_manifest.cpp
  ${tools_manifest}/deployment_files.cpp
  ${tools_manifest}/manifest_command.cpp)
