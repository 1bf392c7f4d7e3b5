# Installers made of a folder: the install engine and the stub for the scope, with the folder as
# the payload, by `setupkit pack --files`. Two ways in, one set of options:
#
#   setupkit_add_installer(<target> FILES <dir> PRODUCT <name> VERSION <v> [PUBLISHER <p>]
#                          [ID <id>] [SCOPE user|machine] [ARCH x86|x64]
#                          [SHORTCUT "<name>=<relative\path.exe>" ...] [RUN <relative\path.exe>]
#                          [ICON <file.ico>] [COPYRIGHT <text>] [SIGN "<command with {}>"]
#                          [TEXTS <texts file>] [WIZARD_IMAGE <file.bmp>] [HEADER_IMAGE <file.bmp>]
#                          [DEPENDS <target-or-file> ...] OUTPUT <file>)
#     Adds <target>, built by default, that packs the folder whenever a file in it, the engine,
#     the stubs or setupkit change. A relative FILES is under the current source directory, a
#     relative OUTPUT under the current build directory, a relative ICON, TEXTS, WIZARD_IMAGE or
#     HEADER_IMAGE under the current source directory. DEPENDS names what makes the folder when the build does (its files are
#     then not known at configure time). SIGN is pack's --sign: a shell line that signs the file
#     {} in place (join its commands with &&: a ';' would split the CMake list).
#
#   The CPack generator: a project's install() rules staged by cpack, then packed.
#     set(CPACK_GENERATOR External)
#     set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${SETUPKIT_CPACK_SCRIPT}")
#     set(CPACK_EXTERNAL_ENABLE_STAGING ON)
#     include(CPack)
#   CPACK_PACKAGE_NAME, CPACK_PACKAGE_VERSION and CPACK_PACKAGE_VENDOR give PRODUCT, VERSION and
#   PUBLISHER; CPACK_SETUPKIT_<KEYWORD> gives any keyword of the table below (and overrides those
#   three). The installer is ${CPACK_PACKAGE_FILE_NAME}.exe in CPACK_PACKAGE_DIRECTORY. A
#   CPACK_SETUPKIT_SIGN command with quotes in it needs CPACK_VERBATIM_VARIABLES ON, which keeps
#   them as written in the configuration CPack reads.
#
# The values themselves (a dotted version, an id that names a registry key, shortcuts inside the
# folder...) are checked by setupkit, which names the option and the fix.
include_guard(GLOBAL)

# The table of the installer's options: each keyword is setupkit's option of the same name in
# lower case, '_' as '-' (PRODUCT is --product, WIZARD_IMAGE --wizard-image). FILES and OUTPUT are given by the way in, not by the author's
# CPack variables.
set(SETUPKIT_INSTALLER_VALUE_KEYWORDS PRODUCT VERSION PUBLISHER ID SCOPE ARCH RUN ICON COPYRIGHT SIGN
  TEXTS WIZARD_IMAGE HEADER_IMAGE)
# The keywords that name an input file: absolute under the current source directory.
set(SETUPKIT_INSTALLER_FILE_KEYWORDS ICON TEXTS WIZARD_IMAGE HEADER_IMAGE)
set(SETUPKIT_INSTALLER_LIST_KEYWORDS SHORTCUT)
set(SETUPKIT_INSTALLER_REQUIRED_KEYWORDS FILES PRODUCT VERSION OUTPUT)

# setupkit_installer_pack_arguments(<out-var> <caller> FILES <dir> PRODUCT ... OUTPUT <file>
#                                   [DEPENDS ...])
# Sets <out-var> to the arguments of setupkit for the options given (pack first, -o last), with
# FILES made absolute under the current source directory and OUTPUT under the current build
# directory, also given in <out-var>_FILES and <out-var>_OUTPUT; and <out-var>_DEPENDS to
# DEPENDS, which is setupkit_add_installer's own, and <out-var>_INPUTS to the input files (ICON,
# TEXTS, the images) made absolute. Stops with a message that starts with <caller>
# on an unknown or missing keyword.
function(setupkit_installer_pack_arguments out caller)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FILES;OUTPUT;${SETUPKIT_INSTALLER_VALUE_KEYWORDS}"
    "DEPENDS;${SETUPKIT_INSTALLER_LIST_KEYWORDS}")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${caller}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(keyword IN LISTS SETUPKIT_INSTALLER_REQUIRED_KEYWORDS)
    if(NOT DEFINED arg_${keyword} OR arg_${keyword} STREQUAL "")
      message(FATAL_ERROR "${caller}: ${keyword} is required")
    endif()
  endforeach()
  foreach(keyword IN LISTS arg_KEYWORDS_MISSING_VALUES)
    if(keyword IN_LIST SETUPKIT_INSTALLER_LIST_KEYWORDS OR keyword STREQUAL "DEPENDS")
      continue()  # an empty list is no list
    endif()
    message(FATAL_ERROR "${caller}: ${keyword} needs a value")
  endforeach()
  get_filename_component(files "${arg_FILES}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(inputs "")
  foreach(keyword IN LISTS SETUPKIT_INSTALLER_FILE_KEYWORDS)
    if(DEFINED arg_${keyword})
      get_filename_component(arg_${keyword} "${arg_${keyword}}" ABSOLUTE
        BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND inputs "${arg_${keyword}}")
    endif()
  endforeach()

  set(arguments pack --files "${files}")
  foreach(keyword IN LISTS SETUPKIT_INSTALLER_VALUE_KEYWORDS)
    if(DEFINED arg_${keyword})
      string(TOLOWER "${keyword}" option)
      string(REPLACE "_" "-" option "${option}")
      list(APPEND arguments "--${option}" "${arg_${keyword}}")
    endif()
  endforeach()
  foreach(keyword IN LISTS SETUPKIT_INSTALLER_LIST_KEYWORDS)
    string(TOLOWER "${keyword}" option)
    foreach(value IN LISTS arg_${keyword})
      list(APPEND arguments "--${option}" "${value}")
    endforeach()
  endforeach()
  list(APPEND arguments -o "${output}")
  set(${out} "${arguments}" PARENT_SCOPE)
  set(${out}_FILES "${files}" PARENT_SCOPE)
  set(${out}_OUTPUT "${output}" PARENT_SCOPE)
  set(${out}_DEPENDS "${arg_DEPENDS}" PARENT_SCOPE)
  set(${out}_INPUTS "${inputs}" PARENT_SCOPE)
endfunction()

function(setupkit_add_installer target)
  set(context "setupkit_add_installer(${target})")
  setupkit_installer_pack_arguments(pack "${context}" ${ARGN})
  if(NOT TARGET setupkit::setupkit)
    message(FATAL_ERROR "${context}: no setupkit tool in this setupkit package; install the "
      "host build into the same prefix")
  endif()
  foreach(part IN ITEMS SETUPKIT_INSTALL_ENGINE SETUPKIT_USER_STUB SETUPKIT_ADMIN_STUB)
    if(NOT EXISTS "${${part}}")
      message(FATAL_ERROR "${context}: no ${${part}}; install the 32-bit Windows build into "
        "the prefix")
    endif()
  endforeach()
  if(NOT pack_DEPENDS AND NOT IS_DIRECTORY "${pack_FILES}")
    message(FATAL_ERROR "${context}: FILES ${pack_FILES} is not a folder; give the folder to "
      "pack, or DEPENDS on what makes it")
  endif()
  # The folder's files and folders as found at configure time, looked for again at every build;
  # a folder's time changes when an entry is added or removed, a file's when it changes: each
  # packs again.
  set(tree_files "")
  if(IS_DIRECTORY "${pack_FILES}")
    file(GLOB_RECURSE tree_files CONFIGURE_DEPENDS LIST_DIRECTORIES true "${pack_FILES}/*")
    list(APPEND tree_files "${pack_FILES}")
  endif()

  get_filename_component(output_directory "${pack_OUTPUT}" DIRECTORY)
  add_custom_command(OUTPUT "${pack_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_directory}"
    COMMAND "$<TARGET_FILE:setupkit::setupkit>" ${pack}
    DEPENDS ${tree_files} ${pack_DEPENDS} ${pack_INPUTS} "${SETUPKIT_INSTALL_ENGINE}" "${SETUPKIT_USER_STUB}"
      "${SETUPKIT_ADMIN_STUB}" "$<TARGET_FILE:setupkit::setupkit>"
    COMMENT "Packing ${pack_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${pack_OUTPUT}")
endfunction()
