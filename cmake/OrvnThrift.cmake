# Generates C++ from a Thrift IDL at build time. OUTPUTS lists the generated
# file stems (the types unit first, then one per service) so that the dependency graph is exact.
function(orvn_thrift_generate out_sources idl_file)
  cmake_parse_arguments(ARG "" "" "STEMS" ${ARGN})
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/gen-cpp")
  set(outputs)
  list(GET ARG_STEMS 0 types_stem)
  foreach(stem IN LISTS ARG_STEMS)
    list(APPEND outputs "${out_dir}/${stem}.cpp" "${out_dir}/${stem}.h")
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND "${THRIFT_COMPILER}" --gen cpp:no_skeleton,moveable_types -out "${out_dir}" "${idl_file}"
    COMMAND ${CMAKE_COMMAND} -DHEADER=${out_dir}/${types_stem}.h -P "${PROJECT_SOURCE_DIR}/cmake/fix_thrift_enums.cmake"
    DEPENDS "${idl_file}" "${PROJECT_SOURCE_DIR}/cmake/fix_thrift_enums.cmake"
    COMMENT "Generating C++ from ${idl_file}"
    VERBATIM)
  set(${out_sources} ${outputs} PARENT_SCOPE)
endfunction()
