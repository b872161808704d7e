# Helpers shared by every layer's CMakeLists.

if(ORV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ORV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Adds the sources of the current directory (*.cpp, not recursing) to TARGET.
function(orv_glob_sources target)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  target_sources(${target} PRIVATE ${_src})
endfunction()

# The words of a source file's lines "// KEY: a b c", as one list.
function(_orv_header_words file key out)
  file(STRINGS ${file} _lines REGEX "^// ${key}:")
  set(_words)
  foreach(_l ${_lines})
    string(REGEX REPLACE "^// ${key}:[ ]*" "" _l "${_l}")
    string(REPLACE " " ";" _l "${_l}")
    list(APPEND _words ${_l})
  endforeach()
  set(${out} ${_words} PARENT_SCOPE)
endfunction()

# Every *Tests.cpp in the current directory becomes one GoogleTest executable.
# The tests were written against the Japanese texts, which are the program's
# own keys: every test runs, and starts its programs, in Japanese under a
# locale that writes UTF-8 (the tests of the language choice set their own).
set(ORV_TEST_LANGUAGE "LANG=set:C.UTF-8;LANGUAGE=set:ja;LC_ALL=unset:;LC_MESSAGES=unset:")

# Each test carries LABELS (the subsystem directory's label) plus any labels the
# file names on a line of its own:   // ctest-labels: gating fcs
# A test of developer tools names them on a line of its own, and the tools are
# built before it (a tool that does not build fails its tests):
#   // ctest-tools: plotdump statstable
function(orv_glob_tests)
  if(NOT ORV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
  _orv_resolve_libs(A_LIBS ${A_LIBS})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp)
  foreach(_file ${_tests})
    get_filename_component(_name ${_file} NAME_WE)
    _orv_header_words(${_file} ctest-labels _fileLabels)
    set(_labels ${A_LABELS} ${_fileLabels})
    list(REMOVE_DUPLICATES _labels)
    _orv_header_words(${_file} ctest-tools _tools)
    set(_target ${_name})
    add_executable(${_target} ${_file})
    if(_tools)
      add_dependencies(${_target} ${_tools})
    endif()
    target_link_libraries(${_target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    # Test bodies are mostly assertion macros: optimising them fully and with
    # full debug information costs nearly half the build for no gain; line
    # tables still give backtraces. The code under test keeps its own flags.
    target_compile_options(${_target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
    target_compile_definitions(${_target} PRIVATE
      ORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ORV_TESTDATA_DIR="${ORV_TESTDATA_DIR}"
      ORV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    add_dependencies(${_target} orv_resources)
    gtest_discover_tests(${_target}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_LIST ${_target}_TESTS)
    # gtest_discover_tests flattens a list given through PROPERTIES, keeping only
    # the first label; set the whole list once the tests are known instead.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${_target}_labels.cmake
         "foreach(_t IN LISTS ${_target}_TESTS)\n  set_tests_properties(\"\${_t}\" PROPERTIES LABELS \"${_labels}\"\n    ENVIRONMENT_MODIFICATION \"${ORV_TEST_LANGUAGE}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${_target}_labels.cmake)
  endforeach()
endfunction()

# Every *Bench.cpp in the current directory becomes one Google Benchmark executable.
function(orv_glob_benches)
  if(NOT ORV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  _orv_resolve_libs(A_LIBS ${A_LIBS})
  file(GLOB _benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Bench.cpp)
  foreach(_file ${_benches})
    get_filename_component(_name ${_file} NAME_WE)
    add_executable(${_name} ${_file})
    target_link_libraries(${_name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# Every *Fuzz.cpp in the current directory becomes one libFuzzer target (fuzz build only).
function(orv_glob_fuzzers)
  if(NOT ORV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  _orv_resolve_libs(A_LIBS ${A_LIBS})
  file(GLOB _fuzz CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Fuzz.cpp)
  foreach(_file ${_fuzz})
    get_filename_component(_name ${_file} NAME_WE)
    add_executable(${_name} ${_file})
    target_link_libraries(${_name} PRIVATE ${A_LIBS})
    target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()

# A folder of the core: its sources join the core target vd_LAYER, and its
# tests/, bench/ and fuzz/ folders are picked up when present.
function(orv_core_subsystem layer)
  orv_glob_sources(vd_${layer})
  foreach(sub tests bench fuzz)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()

# The libraries a test, benchmark or fuzz target names, with a core target
# (vd_NAME) standing for the library that holds it: itself when the core is
# built in layers, else the one library VeziDova (linking a folder's objects
# as well would give a program two copies of them).
function(_orv_resolve_libs out)
  set(_libs)
  foreach(_l IN LISTS ARGN)
    if(_l MATCHES "^vd_" AND NOT ORV_LAYERED_CORE)
      set(_l VeziDova)
    endif()
    list(APPEND _libs ${_l})
  endforeach()
  list(REMOVE_DUPLICATES _libs)
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()

# A shared layer's compiled objects as a target of their own, LAYER_objects,
# with the layer's usage requirements and, for linking only, everything the
# layer links (the layers below through their own _objects targets). A
# program that links it carries the layer's code itself: no compile twice,
# and nothing left for the dynamic loader to map and bind at start-up, which
# is most of the time of a program that runs for a few tens of
# milliseconds. Every object is linked, as the shared library holds them all.
#
# With ARCHIVES, an outside library whose files all have their static
# archive beside them (libfoo.a beside libfoo.so) is left out: the program
# links the archives itself (orv_static_archives, orv_link_archives). The
# others are linked as they are. The choice holds for every program that
# links the objects.
function(orv_layer_objects layer)
  cmake_parse_arguments(A "ARCHIVES" "" "" ${ARGN})
  if(TARGET ${layer}_objects)
    get_target_property(_was ${layer}_objects ORV_ARCHIVES)
    if(NOT "${_was}" STREQUAL "${A_ARCHIVES}")
      message(FATAL_ERROR "${layer}_objects is made once, with or without ARCHIVES")
    endif()
    return()
  endif()
  add_library(${layer}_objects INTERFACE)
  set_target_properties(${layer}_objects PROPERTIES ORV_ARCHIVES "${A_ARCHIVES}")
  target_sources(${layer}_objects INTERFACE $<TARGET_OBJECTS:${layer}>)
  target_include_directories(${layer}_objects INTERFACE $<TARGET_PROPERTY:${layer},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${layer}_objects INTERFACE $<TARGET_PROPERTY:${layer},INTERFACE_COMPILE_DEFINITIONS>)
  get_target_property(_public ${layer} INTERFACE_LINK_LIBRARIES)
  get_target_property(_all ${layer} LINK_LIBRARIES)
  # A library made of object libraries (the core) carries their objects,
  # and links what they link.
  set(_seen)
  set(_queue ${_all})
  set(_all)
  while(_queue)
    list(POP_FRONT _queue _lib)
    if(_lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    if(TARGET ${_lib})
      get_target_property(_type ${_lib} TYPE)
      if(_type STREQUAL "OBJECT_LIBRARY")
        target_sources(${layer}_objects INTERFACE $<TARGET_OBJECTS:${_lib}>)
        get_target_property(_more ${_lib} LINK_LIBRARIES)
        if(_more)
          list(APPEND _queue ${_more})
        endif()
        get_target_property(_more ${_lib} INTERFACE_LINK_LIBRARIES)
        if(_more)
          list(APPEND _public ${_more})
        endif()
        continue()
      endif()
    endif()
    list(APPEND _all ${_lib})
  endwhile()
  foreach(_lib IN LISTS _all)
    # Names given from a subdirectory come with markers of the directory
    # they were named in; the outside libraries are global, so the names
    # alone do.
    if(_lib MATCHES "^::@")
      continue()
    endif()
    set(_dep ${_lib})
    if(TARGET ${_lib})
      get_target_property(_type ${_lib} TYPE)
      get_target_property(_imported ${_lib} IMPORTED)
      if(_type STREQUAL "SHARED_LIBRARY" AND NOT _imported)
        if(A_ARCHIVES)
          orv_layer_objects(${_lib} ARCHIVES)
        else()
          orv_layer_objects(${_lib})
        endif()
        set(_dep ${_lib}_objects)
      elseif(_imported AND A_ARCHIVES)
        _orv_has_archives(${_lib} _archived)
        if(_archived)
          continue()
        endif()
      endif()
    endif()
    if(_lib IN_LIST _public)
      target_link_libraries(${layer}_objects INTERFACE ${_dep})
    else()
      target_link_libraries(${layer}_objects INTERFACE $<LINK_ONLY:${_dep}>)
    endif()
  endforeach()
endfunction()

# Whether every library file of the imported TARGET is a shared library with
# its static archive beside it.
function(_orv_has_archives target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_files ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(_files ${target} IMPORTED_LOCATION)
    if(NOT _files)
      get_target_property(_files ${target} IMPORTED_LOCATION_RELEASE)
    endif()
  endif()
  if(NOT _files)
    return()
  endif()
  foreach(_f IN LISTS _files)
    if(NOT _f MATCHES "^(/.*/lib[^/]+)\\.so$")
      return()
    endif()
    if(NOT EXISTS "${CMAKE_MATCH_1}.a")
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# The static archives of the pkg-config MODULES and of the library NAMES,
# with everything they need, as one list in OUT. Parts of the C library and
# libraries without an archive that only parts of the archives need (which a
# program may not use) are left to the shared libraries. OUT is empty when a
# module's or name's own library has no archive: a library taken from its
# archive must not hand its objects to another one taken shared.
function(orv_static_archives out)
  cmake_parse_arguments(A "" "" "MODULES;NAMES" ${ARGN})
  set(${out} "" PARENT_SCOPE)
  string(MAKE_C_IDENTIFIER "ORV_ARCHIVES_${out}" _p)
  pkg_check_modules(${_p} QUIET ${A_MODULES})
  if(NOT ${_p}_FOUND)
    return()
  endif()
  set(_dirs ${${_p}_STATIC_LIBRARY_DIRS} ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES})
  list(REMOVE_DUPLICATES _dirs)
  set(_own ${${_p}_LIBRARIES} ${A_NAMES})
  set(_all ${${_p}_STATIC_LIBRARIES} ${A_NAMES})
  list(REMOVE_DUPLICATES _all)
  set(_archives)
  foreach(_n IN LISTS _all)
    if(_n MATCHES "^(c|m|dl|rt|pthread)$")
      continue()
    endif()
    set(_found)
    foreach(_d IN LISTS _dirs)
      if(EXISTS "${_d}/lib${_n}.a")
        set(_found "${_d}/lib${_n}.a")
        break()
      endif()
    endforeach()
    if(_found)
      list(APPEND _archives ${_found})
    elseif(_n IN_LIST _own)
      message(STATUS "No static archive of lib${_n}: the shared system libraries are linked")
      return()
    endif()
  endforeach()
  set(${out} ${_archives} PARENT_SCOPE)
endfunction()

# Links TARGET with the ARCHIVES (orv_static_archives) as one group. Their
# symbols stay out of the program's dynamic symbol table, so that a library
# loaded later binds to its own shared copies of them.
function(orv_link_archives target)
  list(JOIN ARGN "," _group)
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  target_link_libraries(${target} PRIVATE "-Wl,--start-group,${_group},--end-group" Threads::Threads ${CMAKE_DL_LIBS} m)
endfunction()
