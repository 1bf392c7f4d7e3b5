# The install engine's tests. Its pure parts (the command tail, versions, folders, the record)
# run on the host in every host build; the runs of real installers under Wine run in the host
# build alone, as the end-to-end tests do.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

setup_add_unit_test(install_rules_tests LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/rules_test.cpp
    ${PROJECT_SOURCE_DIR}/engines/install/switches.c
    ${PROJECT_SOURCE_DIR}/engines/install/rules.c
    ${PROJECT_SOURCE_DIR}/engines/install/record.c)
if(TARGET install_rules_tests)  # not in the ThreadSanitizer build: they run no threads
  target_include_directories(install_rules_tests PRIVATE ${PROJECT_SOURCE_DIR})
endif()
