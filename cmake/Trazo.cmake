# Helpers shared by every module's CMakeLists.txt.

# trazo_test(NAME SOURCES ... LIBS ... [GUI])
#   A GoogleTest executable registered with CTest. GUI tests bring their own main() that
#   constructs the QApplication and run offscreen.
#   The folders are compiled in (TRAZO_TEST_SOURCE_DIR: the calling CMakeLists.txt's folder,
#   TRAZO_BUILD_DIR: the top of the build), so the binary finds its fixtures and the programs
#   it starts when run directly, not only under CTest.
function(trazo_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;ENV" ${ARGN})
  if(TRAZO_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE TRAZO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                             TRAZO_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(env ${T_ENV})
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()

# trazo_fuzzer(NAME SOURCE src LIBS ... CORPUS dir [DICT file])
#   In a TRAZO_FUZZ build (clang): a libFuzzer target plus a short smoke run over the seed corpus,
#   with the target's dictionary when it has one.
function(trazo_fuzzer name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS;RUNS;DICT" "LIBS" ${ARGN})
  if(NOT TRAZO_FUZZ)
    return()
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${name} ${F_SOURCE})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # The smoke run mutates a copy so the seed corpus in the tree stays as committed. The copy is made
  # writable: from a read-only checkout it would keep no new input and could not be removed next time.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(dict "")
  if(F_DICT)
    set(dict "-dict='${F_DICT}'")
  endif()
  add_test(NAME ${name}
    COMMAND sh -c "rm -rf '${work}' && cp -r '${F_CORPUS}' '${work}' && chmod -R u+w '${work}' && exec '$<TARGET_FILE:${name}>' -runs=${F_RUNS} -max_total_time=60 -rss_limit_mb=2048 ${dict} '${work}'")
endfunction()
