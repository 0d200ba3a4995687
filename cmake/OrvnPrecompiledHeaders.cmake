# Half of a unit's compile time went to parsing the JUCE headers (and, in the tests,
# GoogleTest's) before a line of its own was read. Each kind of unit parses them once, into a
# precompiled header that every unit of that kind then loads.
#
# A precompiled header is only valid for units compiled with the same optimisation and
# position-independence flags: GCC takes one made with other -O flags without a word and may
# then crash. So there is one per kind of unit, each made by a target that is compiled exactly
# as its users are: libraries, programs, and test programs (as programs, with the test
# framework's headers too).
option(ORVN_PRECOMPILED_HEADERS "Parse the JUCE and GoogleTest headers once per kind of unit" ON)

set(_orvn_pch_headers
  <juce_gui_basics/juce_gui_basics.h>
  <juce_audio_devices/juce_audio_devices.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_osc/juce_osc.h>)

# orvn_test_code_options(target): marks the test programs' own code, which loads the
# precompiled header with the test framework's headers. It is compiled as the programs are,
# by the same compiler with the same flags: where a test and a library instantiate the same
# template or inline function, the linker keeps one copy, and the test's must be the code
# that ships.
function(orvn_test_code_options target)
  set_target_properties(${target} PROPERTIES ORVN_TEST_CODE ON)
endfunction()

# Whether target links juce_all, directly or through the libraries it links.
function(_orvn_links_juce target out)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "juce_all")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(TARGET ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# The target that makes the precompiled header of one kind of unit.
function(_orvn_pch_maker kind out)
  set(maker orvn_pch_${kind})
  if(NOT TARGET ${maker})
    set(source "${CMAKE_BINARY_DIR}/orvn_pch/${kind}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiled only for its precompiled header.\n")
    add_library(${maker} OBJECT "${source}")
    target_link_libraries(${maker} PRIVATE juce_all)
    set(headers ${_orvn_pch_headers})
    if(kind STREQUAL "library")
      set_target_properties(${maker} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
      # Compiled as the programs' own units are (-fPIE, not a library's -fPIC).
      set_target_properties(${maker} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${maker} PRIVATE -fPIE)
    endif()
    if(kind STREQUAL "test")
      orvn_test_code_options(${maker})
      target_link_libraries(${maker} PRIVATE GTest::gmock)
      list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    # For C++ units only (a C unit of a user gets none).
    set(cxx_headers)
    foreach(header IN LISTS headers)
      string(REPLACE ">" "$<ANGLE-R>" header "${header}")
      list(APPEND cxx_headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${maker} PRIVATE ${cxx_headers})
    orvn_warnings(${maker})
  endif()
  set(${out} ${maker} PARENT_SCOPE)
endfunction()

# orvn_precompiled_headers(targets...): after every target exists; each library and program
# of ours that links JUCE loads the precompiled header of its kind.
function(orvn_precompiled_headers)
  if(NOT ORVN_PRECOMPILED_HEADERS)
    return()
  endif()
  set(targets ${ARGN})
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR target STREQUAL "juce_all"
       OR target MATCHES "^orvn_pch_")
      continue()
    endif()
    _orvn_links_juce(${target} links_juce)
    if(NOT links_juce)
      continue()
    endif()
    get_target_property(test_code ${target} ORVN_TEST_CODE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options MATCHES "(^|;)-O")
      # Its own optimisation level (a crash child kept readable), test code or not: every
      # header is made at the build's level, which it does not share.
      continue()
    endif()
    if(options MATCHES "-fsanitize=fuzzer")
      # Instrumented for fuzzing, which clang will not mix with a header made without it.
      continue()
    endif()
    if(test_code)
      set(kind test)
    elseif(type STREQUAL "EXECUTABLE")
      set(kind program)
    else()
      set(kind library)
    endif()
    _orvn_pch_maker(${kind} maker)
    target_precompile_headers(${target} REUSE_FROM ${maker})
    # A source that sets the framework's options before including it (its X declarations, for
    # one) parses the headers itself: a precompiled header would come before its settings.
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" OUTPUT_VARIABLE absolute)
      if(absolute MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS "${absolute}" AND NOT absolute MATCHES "^${PROJECT_BINARY_DIR}/")
        file(STRINGS "${absolute}" settings REGEX "^#define JUCE_")
        if(settings)
          set_source_files_properties("${absolute}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
    # A header that does not fit (other flags or definitions) is parsed as text instead: slower,
    # never wrong, and said so. In a unit that loads a precompiled header, g++ 12 no longer
    # takes the standard library's inlined string copies for system code, and reports its
    # known false bounds warnings on them (a table of strings, a string sum) as ours.
    target_compile_options(${target} PRIVATE -Winvalid-pch -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow)
  endforeach()
endfunction()
