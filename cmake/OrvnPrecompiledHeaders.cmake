# Each of our units that uses JUCE parses the same JUCE, Thrift, Boost and GoogleTest headers,
# which costs far more than the unit's own code. They are precompiled once for libraries
# (-fPIC) and once for programs (-fPIE), as GCC takes a precompiled header only where it was
# made with the same code model, and every target that links juce_all reuses them.
option(ORVN_PRECOMPILED_HEADERS "Precompile the JUCE, Thrift, Boost and GoogleTest headers once for all targets" ON)

# GCC takes a precompiled header only where the macros its headers look at are defined as
# they were for it: what the Boost and GoogleTest targets define for their users is defined
# for every unit, whether it links them or not (neither changes anything on Linux).
if(ORVN_PRECOMPILED_HEADERS)
  add_compile_definitions(BOOST_ALL_NO_LIB GTEST_HAS_PTHREAD=1)
endif()

set(ORVN_PRECOMPILED_HEADERS_LIST
  <juce_core/juce_core.h>
  <juce_events/juce_events.h>
  <juce_data_structures/juce_data_structures.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_audio_devices/juce_audio_devices.h>
  <juce_osc/juce_osc.h>
  <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>
  <thrift/protocol/TBinaryProtocol.h>
  <thrift/transport/TBufferTransports.h>
  <boost/asio/io_context.hpp>
  <boost/asio/ip/tcp.hpp>
  <boost/asio/ip/udp.hpp>
  <gmock/gmock.h>)

# Whether target links juce_all, directly or through what it links.
function(_orvn_links_juce target out)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "juce_all")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(type ${current} TYPE)
    set(links "")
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
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# orvn_precompile_headers(targets...): after every target exists, each C++ target of ours
# that links juce_all reuses the headers for its kind. Fuzz targets are left alone: their
# compiler and flags are their own.
function(orvn_precompile_headers)
  if(NOT ORVN_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  foreach(kind library program)
    add_library(orvn_headers_for_${kind} OBJECT "${PROJECT_SOURCE_DIR}/cmake/Precompiled_headers.cpp")
    target_link_libraries(orvn_headers_for_${kind} PRIVATE juce_all GTest::gmock Boost::headers PkgConfig::THRIFT)
    target_precompile_headers(orvn_headers_for_${kind} PRIVATE ${ORVN_PRECOMPILED_HEADERS_LIST})
    orvn_warnings(orvn_headers_for_${kind})
  endforeach()
  # What CMake gives executables under POSITION_INDEPENDENT_CODE.
  set_target_properties(orvn_headers_for_program PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(orvn_headers_for_program PRIVATE -fPIE)

  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$" OR target STREQUAL "juce_all"
       OR target MATCHES "^orvn_headers_for_" OR folder MATCHES "^${PROJECT_SOURCE_DIR}/fuzz")
      continue()
    endif()
    _orvn_links_juce(${target} uses_juce)
    if(NOT uses_juce)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM orvn_headers_for_program)
    else()
      target_precompile_headers(${target} REUSE_FROM orvn_headers_for_library)
    endif()
  endforeach()
endfunction()
