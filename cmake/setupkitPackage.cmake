# setupkit_add_package(<target> ENGINE <dll-target-or-file> [DATA <file>] [NAME <stored-name>]
#                      [NAME_CODEPAGE <n>] [FIELD2 <n>] [STUB <file>] OUTPUT <file>)
#
# Adds <target>, built by default, that runs `setupkit pack` whenever the engine, the data, the
# stub or setupkit itself change. ENGINE is a SHARED (or MODULE) library target of this project
# or a DLL file. DATA is a file, or one that this directory's build produces (the OUTPUT of a
# custom command). FIELD2 is decimal or hexadecimal after 0x, as pack takes it. STUB is
# SETUPKIT_STUB (setup.exe) unless given. Relative file paths are under the current source
# directory (a relative DATA that is not there: under the current build directory, when the
# build produces it there), a relative OUTPUT under the current build directory.
#
# What can be checked is checked when the project is configured. The engine and the data are
# looked at once the calling directory has been read, so that they may be defined after the call.

# Whether the project builds for 32-bit Windows, the system of engines and of the engine kit.
function(_setupkit_builds_for_engines result)
  if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Every one-value keyword; an empty value is refused, since CMake drops it without a word.
set(_SETUPKIT_PACKAGE_KEYWORDS ENGINE DATA NAME NAME_CODEPAGE FIELD2 STUB OUTPUT)

function(setupkit_add_package target)
  set(fail "setupkit_add_package(${target}):")
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "${_SETUPKIT_PACKAGE_KEYWORDS}" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fail} unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${fail} ${arg_KEYWORDS_MISSING_VALUES} needs a value")
  endif()
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    if(NOT "${ARGV${i}}" IN_LIST _SETUPKIT_PACKAGE_KEYWORDS)
      continue()
    endif()
    math(EXPR next "${i} + 1")
    if(next LESS_EQUAL last AND NOT "${ARGV${next}}" STREQUAL "")
      continue()
    endif()
    if("${ARGV${i}}" STREQUAL "NAME")
      message(FATAL_ERROR "${fail} NAME is empty: the engine would receive the program's folder "
        "instead of a file. Leave NAME out to hand it the program's own path.")
    endif()
    message(FATAL_ERROR "${fail} ${ARGV${i}} is empty")
  endforeach()
  foreach(required ENGINE OUTPUT)
    if(NOT DEFINED arg_${required})
      message(FATAL_ERROR "${fail} ${required} is required")
    endif()
  endforeach()
  if(NOT TARGET setupkit::setupkit)
    message(FATAL_ERROR "${fail} the setupkit package in ${setupkit_DIR} lacks the component "
      "tool (the setupkit program): install the host build into the same prefix")
  endif()

  if(NOT DEFINED arg_STUB)
    set(arg_STUB "${SETUPKIT_STUB}")
  endif()
  get_filename_component(stub "${arg_STUB}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${stub}")
    message(FATAL_ERROR "${fail} no stub at ${stub}; the stubs come with the 32-bit Windows "
      "build: install it into the prefix, or give STUB")
  endif()

  set(options --stub "${stub}")
  if(DEFINED arg_NAME)
    list(APPEND options --name "${arg_NAME}")
  endif()
  if(DEFINED arg_NAME_CODEPAGE)
    if(NOT DEFINED arg_NAME)
      message(FATAL_ERROR "${fail} NAME_CODEPAGE is for a NAME, and there is none")
    endif()
    list(APPEND options --name-codepage "${arg_NAME_CODEPAGE}")
  endif()
  if(DEFINED arg_FIELD2)
    _setupkit_check_field2("${fail}" "${arg_FIELD2}")
    list(APPEND options --field2 "${arg_FIELD2}")
  endif()

  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  add_custom_target(${target} ALL DEPENDS "${output}")
  set_target_properties(${target} PROPERTIES
    SETUPKIT_ENGINE "${arg_ENGINE}" SETUPKIT_DATA "${arg_DATA}" SETUPKIT_OUTPUT "${output}"
    SETUPKIT_STUB "${stub}" SETUPKIT_OPTIONS "${options}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _setupkit_finish_package [[${target}]])")
endfunction()

# FIELD2 as pack reads it: decimal, or hexadecimal after 0x; from 0 to 4294967295.
function(_setupkit_check_field2 fail value)
  string(LENGTH "${value}" length)
  if(value MATCHES "^0[xX][0-9a-fA-F]+$" AND length LESS_EQUAL 12)
    math(EXPR number "${value}")
  elseif(value MATCHES "^[0-9]+$" AND length LESS_EQUAL 10)
    math(EXPR number "${value}")
  endif()
  if(NOT DEFINED number OR number GREATER 4294967295)
    message(FATAL_ERROR "${fail} FIELD2 \"${value}\" is not a number from 0 to 4294967295 "
      "(decimal, or hexadecimal after 0x)")
  endif()
endfunction()

# Run once the directory that called setupkit_add_package has been read: the engine and the
# data are resolved, and the pack command is added.
function(_setupkit_finish_package target)
  set(fail "setupkit_add_package(${target}):")
  foreach(property ENGINE DATA OUTPUT STUB OPTIONS)
    get_target_property(${property} ${target} SETUPKIT_${property})
  endforeach()

  if(TARGET ${ENGINE})
    get_target_property(type ${ENGINE} TYPE)
    if(NOT type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      message(FATAL_ERROR "${fail} ENGINE ${ENGINE} is a ${type} target; an engine is a DLL: "
        "add_library(${ENGINE} SHARED ...), or give the DLL's file")
    endif()
    _setupkit_builds_for_engines(for_engines)
    if(NOT for_engines)
      message(FATAL_ERROR "${fail} ENGINE ${ENGINE} is built for ${CMAKE_SYSTEM_NAME}; an engine "
        "is a 32-bit Windows DLL. Configure the project with "
        "-DCMAKE_TOOLCHAIN_FILE=${SETUPKIT_TOOLCHAIN_FILE}.")
    endif()
    set(engine "$<TARGET_FILE:${ENGINE}>")
    set(engine_depends ${ENGINE})
  else()
    get_filename_component(engine "${ENGINE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(generated "${engine}" GENERATED)
    if(IS_DIRECTORY "${engine}" OR NOT (EXISTS "${engine}" OR generated))
      message(FATAL_ERROR "${fail} ENGINE ${ENGINE} is neither a library target nor a file "
        "(there is no ${engine}); name a SHARED library target of the project, or a DLL file")
    endif()
    set(engine_depends "${engine}")
  endif()
  list(APPEND OPTIONS --engine "${engine}")
  set(depends ${engine_depends} "${STUB}" "$<TARGET_FILE:setupkit::setupkit>")

  if(NOT DATA STREQUAL "")
    get_filename_component(data "${DATA}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(built "${DATA}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_source_file_property(generated "${data}" GENERATED)
    get_source_file_property(generated_in_build "${built}" GENERATED)
    if(NOT EXISTS "${data}" AND NOT generated AND generated_in_build)
      set(data "${built}")
    elseif(IS_DIRECTORY "${data}")
      message(FATAL_ERROR "${fail} DATA ${DATA} is a directory (${data}); give a file")
    elseif(NOT EXISTS "${data}" AND NOT generated)
      message(FATAL_ERROR "${fail} DATA ${DATA}: there is no ${data}, and no custom command of "
        "this directory produces it")
    endif()
    list(APPEND OPTIONS --data "${data}")
    list(APPEND depends "${data}")
  endif()

  get_filename_component(output_directory "${OUTPUT}" DIRECTORY)
  add_custom_command(OUTPUT "${OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_directory}"
    COMMAND "$<TARGET_FILE:setupkit::setupkit>" pack ${OPTIONS} -o "${OUTPUT}"
    DEPENDS ${depends}
    COMMENT "Packing ${OUTPUT}"
    VERBATIM)
endfunction()

# The engine kit's stand-in in a project that does not build for 32-bit Windows: run once the
# whole project has been read, it stops the configuration when a target links setupkit::engine.
function(_setupkit_refuse_engine_use)
  set(directories "${CMAKE_SOURCE_DIR}")
  set(users "")
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
        get_target_property(links ${target} LINK_LIBRARIES)
      endif()
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      if("${links};${interface}" MATCHES "setupkit::engine")
        list(APPEND users ${target})
      endif()
    endforeach()
  endwhile()
  if(users)
    list(JOIN users ", " users)
    message(FATAL_ERROR "setupkit::engine is the engine kit for 32-bit Windows, and this project "
      "builds for ${CMAKE_SYSTEM_NAME} (linked by ${users}). Configure it with "
      "-DCMAKE_TOOLCHAIN_FILE=${SETUPKIT_TOOLCHAIN_FILE}.")
  endif()
endfunction()
