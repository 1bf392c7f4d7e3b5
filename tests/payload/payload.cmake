# The payload's writer and the kit's reader: natively, and in the win32 build under Wine, where
# the reader's wide and long paths and names in several scripts meet Windows' file services.
if(NOT TARGET setupkit_lib)
  return()
endif()
setup_add_unit_test(payload_tests LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/payload_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_names_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_damage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_uninstaller_test.cpp
  LIBS setupkit_lib test_support
  THREADS "Payload.*:Trees/PayloadRoundTrip.*:Cases/PayloadMismatch.*")
