# Runs a replay on a corpus made here and checks how it ends:
#   cmake -DREPLAY=<program> -DWORK=<scratch folder> -DFORM=folder|files -DEXPECT=pass|fail
#         [-DMATCH=<regex>] [-DNO_MATCH=<regex>] -P check_replay.cmake
# The corpus: "one" at the top, "two" two folders down, "hidden" in a folder whose name starts
# with a dot (which libFuzzer passes over). FORM=files names the two seeds themselves instead.
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/corpus/one" "one")
file(WRITE "${WORK}/corpus/sub/deeper/two" "two two")
file(WRITE "${WORK}/corpus/.hidden/hidden" "hidden")
if(FORM STREQUAL "files")
  set(arguments "${WORK}/corpus/one" "${WORK}/corpus/sub/deeper/two")
else()
  set(arguments "${WORK}/corpus")
endif()
execute_process(COMMAND "${REPLAY}" -rss_limit_mb=4096 ${arguments}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(EXPECT STREQUAL "pass" AND NOT result EQUAL 0)
  message(FATAL_ERROR "the replay failed (${result}); it should have passed")
elseif(EXPECT STREQUAL "fail" AND result EQUAL 0)
  message(FATAL_ERROR "the replay passed; it should have failed")
endif()
if(DEFINED MATCH AND NOT output MATCHES "${MATCH}")
  message(FATAL_ERROR "the replay's output does not match: ${MATCH}")
endif()
if(DEFINED NO_MATCH AND output MATCHES "${NO_MATCH}")
  message(FATAL_ERROR "the replay's output should not match: ${NO_MATCH}")
endif()
