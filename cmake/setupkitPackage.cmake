# setupkit_add_package(<target> ENGINE <dll-target-or-file> [DATA <file>] [NAME <stored-name>]
#                      [FIELD2 <n>] [STUB <file>] OUTPUT <file>)
#
# Adds <target>, built by default, that runs `setupkit pack` whenever the engine, the data, the
# stub or setupkit itself change. ENGINE is a DLL target of this project or a DLL file. STUB is
# SETUPKIT_STUB (setup.exe) unless given. Relative file paths are under the current source
# directory, a relative OUTPUT under the current build directory.
function(setupkit_add_package target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ENGINE;DATA;NAME;FIELD2;STUB;OUTPUT" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "setupkit_add_package: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required ENGINE OUTPUT)
    if(NOT arg_${required})
      message(FATAL_ERROR "setupkit_add_package(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT TARGET setupkit::setupkit)
    message(FATAL_ERROR "setupkit_add_package(${target}): no setupkit tool in this setupkit "
      "package; install the host build into the same prefix")
  endif()

  if(TARGET ${arg_ENGINE})
    set(engine "$<TARGET_FILE:${arg_ENGINE}>")
    set(engine_depends ${arg_ENGINE})
  else()
    get_filename_component(engine "${arg_ENGINE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(engine_depends "${engine}")
  endif()

  if(NOT arg_STUB)
    set(arg_STUB "${SETUPKIT_STUB}")
  endif()
  get_filename_component(stub "${arg_STUB}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${stub}")
    message(FATAL_ERROR "setupkit_add_package(${target}): no stub at ${stub}; install the "
      "32-bit Windows build into the prefix, or give STUB")
  endif()

  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(output_directory "${output}" DIRECTORY)

  set(options --stub "${stub}" --engine "${engine}")
  set(depends ${engine_depends} "${stub}" "$<TARGET_FILE:setupkit::setupkit>")
  if(arg_DATA)
    get_filename_component(data "${arg_DATA}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND options --data "${data}")
    list(APPEND depends "${data}")
  endif()
  if(DEFINED arg_NAME)
    list(APPEND options --name "${arg_NAME}")
  endif()
  if(DEFINED arg_FIELD2)
    if(NOT arg_FIELD2 MATCHES "^[0-9]+$")
      message(FATAL_ERROR "setupkit_add_package(${target}): FIELD2 must be a number, not ${arg_FIELD2}")
    endif()
    list(APPEND options --field2 "${arg_FIELD2}")
  endif()

  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_directory}"
    COMMAND "$<TARGET_FILE:setupkit::setupkit>" pack ${options} -o "${output}"
    DEPENDS ${depends}
    COMMENT "Packing ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()
