# Writes the CTest file of one test program: a test per GoogleTest suite, each run in a
# process of its own with --gtest_filter=<suite>.*. A process per suite, not per case, spares
# the sanitizer runtime's start and exit cost of every case. A suite whose name ends in
# UnderOpenbox runs through RUNNER (under_openbox.sh): on a display of its own with the
# openbox window manager.
#
# cmake -D EXE=<program> -D LABEL=<label> -D OUT=<file> -D ENV=<a=b;c=d> -D RUNNER=<script>
#   -P suite_tests.cmake
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# Parameter texts after '#' may hold list or bracket characters: keep them out of the lists.
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;\\\\\"]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    endif()
  elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_|/DISABLED_")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endif()
endforeach()

set(text "")
foreach(suite IN LISTS suites)
  if(cases_${suite} EQUAL 0)
    continue()
  endif()
  set(name "${LABEL}:${suite}")
  set(command "[==[${EXE}]==]")
  if(suite MATCHES "UnderOpenbox$")
    set(command "[==[${RUNNER}]==] ${command}")
  endif()
  # Without timings of an earlier run CTest starts the costliest first: the largest suites.
  string(APPEND text
    "add_test([==[${name}]==] ${command} [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==] TIMEOUT 600"
    " COST ${cases_${suite}} ENVIRONMENT [==[${ENV}]==])\n")
endforeach()
file(WRITE "${OUT}" "${text}")
