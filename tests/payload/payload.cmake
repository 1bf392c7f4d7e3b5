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
    ${CMAKE_CURRENT_LIST_DIR}/payload_image_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x86_filter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_plan_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_order_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_packed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/pe_builder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/payload_uninstaller_test.cpp
  LIBS setupkit_lib test_support
  THREADS "Payload.*:PayloadLayout.*:Trees/PayloadPacked.*:Trees/PayloadRoundTrip.*:Cases/PayloadMismatch.*")
# The x86 filter is checked against liblzma's where the build has it.
if(TARGET payload_tests AND NOT CMAKE_CROSSCOMPILING)
  target_link_libraries(payload_tests PRIVATE ${SETUP_LIBLZMA})
  target_compile_definitions(payload_tests PRIVATE SETUP_TEST_LIBLZMA
    SETUP_TEST_WIN32_BUILD_DIR="${SETUP_WIN32_BUILD_DIR}")
endif()
