# One static library per subsystem folder. Sources are globbed so that modules can be
# added without touching the folder's CMakeLists; main.cpp is a program's entry, not library code.
function(zel_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;INCLUDES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(zel_${name} STATIC ${sources})
    target_include_directories(zel_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated ${ARG_INCLUDES})
    target_link_libraries(zel_${name} PUBLIC ${ARG_DEPS})
    target_compile_options(zel_${name} PRIVATE -Wall -Wextra)
  else()
    add_library(zel_${name} INTERFACE)
    target_include_directories(zel_${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated ${ARG_INCLUDES})
    target_link_libraries(zel_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The embedded engine's root: our firebird.conf (SuperClassic, so that several processes
# share one database file) beside links to the system's engine files.
function(zel_make_firebird_root dir)
  get_filename_component(fblibdir ${FBCLIENT_LIBRARY} DIRECTORY)
  find_path(FB_SYSTEM_ROOT plugins/libEngine12.so
            PATHS ${fblibdir}/firebird/3.0 /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/3.0
                  /usr/lib/firebird/3.0 /opt/firebird
            NO_DEFAULT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/firebird.conf
       "ServerMode = SuperClassic\nProviders = Engine12\nUdfAccess = None\nExternalFileAccess = None\n")
  foreach(entry intl plugins plugins.conf firebird.msg)
    if(EXISTS ${FB_SYSTEM_ROOT}/${entry})
      file(CREATE_LINK ${FB_SYSTEM_ROOT}/${entry} ${dir}/${entry} SYMBOLIC)
    endif()
  endforeach()
  set(ZEL_FIREBIRD_ROOT ${dir} PARENT_SCOPE)
endfunction()

# Every *Test.cpp of a tests/ folder goes into one executable per subsystem; its tests carry
# the name as their label (the "sanitize" test preset runs the "plugins" ones).
function(zel_add_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE zel_test_support ${ARG_DEPS})
  target_compile_definitions(${name}_tests PRIVATE
    ZEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZEL_PROGRAM_DIR="${ZEL_PROGRAM_DIR}"
    ZEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${name})
endfunction()

# The "EXESWAP" resource: the zip of the built replacer, in the program that hands over to it.
# The zip itself is made once, by the replacer's folder (zel_make_replacer_zip). A program may be
# added before the replacer: the resource names the zip by its path and the build orders the two
# through the target, so the order of the folders does not matter.
set(ZEL_REPLACER_ZIP_DIR ${PROJECT_BINARY_DIR}/generated/exeswap)

function(zel_make_replacer_zip)
  set(dir ${ZEL_REPLACER_ZIP_DIR})
  add_custom_command(OUTPUT ${dir}/EXESWAP
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E chdir $<TARGET_FILE_DIR:exeswap>
            ${CMAKE_COMMAND} -E tar cf ${dir}/EXESWAP --format=zip $<TARGET_FILE_NAME:exeswap>
    DEPENDS exeswap VERBATIM)
  add_custom_target(exeswap_zip DEPENDS ${dir}/EXESWAP)
endfunction()

# A program without the replacer loses every update that brings a new image of itself: the
# configure step fails when the replacer's zip target never appears.
function(zel_check_replacer_zip)
  if(NOT TARGET exeswap_zip)
    message(FATAL_ERROR "The replacer (exeswap_zip) is missing; it is embedded in: ${ARGN}")
  endif()
endfunction()

function(zel_embed_replacer target)
  set(dir ${ZEL_REPLACER_ZIP_DIR})
  set_source_files_properties(${dir}/EXESWAP PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} exeswap_resource PREFIX "/" BASE ${dir} FILES ${dir}/EXESWAP)
  add_dependencies(${target} exeswap_zip)
  # A deferred call reads its arguments when it runs: the target's name is put in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL zel_check_replacer_zip [[${target}]])")
endfunction()
