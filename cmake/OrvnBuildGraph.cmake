# orvn_write_build_graph(file): writes one line per library and program of ours, with the
# folder that defines it and the include folders it compiles with (its own and those of
# everything it links), tab-separated. build_graph_tests reads it to keep the programs'
# trees apart.

function(_orvn_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _orvn_collect_targets("${subdirectory}" nested)
    list(APPEND targets ${nested})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(orvn_write_build_graph file)
  _orvn_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  set(content "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      get_target_property(source_dir ${target} SOURCE_DIR)
      string(APPEND content "${target}\t${source_dir}\t$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT "${file}" CONTENT "${content}")
endfunction()
