# The set-up of the installed-library tests (cmake -P, outside the sandbox: it writes only
# into the build tree). Installs the built library into a staging prefix and builds, as a
# program of the appliance would, outside the project's targets:
#  - caller_pkgconfig: caller.c through `pkg-config --static --cflags --libs tarv`;
#  - cmake_caller/caller_cmake: the same file through find_package(tarv);
#  - hooks_<script>: hooks_registered.cpp linked with each installed link script, hooks_levels
#    with all of them lowest first, and hooks_raw with the storage level's bare archives,
#    which must show a missing table.
# Takes SOURCE_DIR, BUILD_DIR, OUT, LIBDIR (the prefix's library folder), CC, CXX,
# GENERATOR and MAKE_PROGRAM.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nfailed (${rc}):\n${out}")
  endif()
endfunction()

set(prefix "${OUT}/prefix")
set(here "${SOURCE_DIR}/tests/install")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
execute_process(COMMAND pkg-config --static --cflags --libs tarv RESULT_VARIABLE rc OUTPUT_VARIABLE flags
                ERROR_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config --static --cflags --libs tarv failed:\n${flags}")
endif()
# As a shell reads the line: pkg-config escapes the blanks of a path.
separate_arguments(flags UNIX_COMMAND "${flags}")
run("${CC}" -std=c11 -Wall -Werror "${here}/caller.c" -o "${OUT}/caller_pkgconfig" ${flags})

run("${CMAKE_COMMAND}" -S "${here}/cmake_caller" -B "${OUT}/cmake_caller" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_PREFIX_PATH=${prefix}")
run("${CMAKE_COMMAND}" --build "${OUT}/cmake_caller")

# The dependencies without the whole library, for the links of single levels.
set(deps ${flags})
list(FILTER deps EXCLUDE REGEX "^-ltarv$")
set(includes -I "${SOURCE_DIR}/include")
foreach(level foundation storage accounts services)
  list(APPEND includes -I "${SOURCE_DIR}/lib/${level}/internal")
endforeach()
set(libs "${prefix}/${LIBDIR}")
# One object per number of levels checked, linked with each script of that many levels.
foreach(level 1 2 3 4)
  run("${CXX}" -std=c++20 -DTARV_CHECK_LEVEL=${level} ${includes} -c "${here}/hooks_registered.cpp"
      -o "${OUT}/hooks_registered_${level}.o")
endforeach()
foreach(check "storage=1" "accounts=2" "services=3" "tarv=4" "levels=4" "raw=1")
  string(REPLACE "=" ";" check "${check}")
  list(GET check 0 name)
  list(GET check 1 level)
  if(name STREQUAL "raw")
    set(archives "${libs}/tarv/libtarv_storage.a" "${libs}/tarv/libtarv_foundation.a")
  elseif(name STREQUAL "levels")
    # Every level's script, named once, lowest first: the order a static link would refuse.
    set(archives "")
    foreach(each foundation storage accounts services scheduler)
      list(APPEND archives "${libs}/libtarv_${each}.a")
    endforeach()
  elseif(name STREQUAL "tarv")
    # The same script as libtarv_scheduler.a's.
    set(archives "${libs}/libtarv.a")
  else()
    set(archives "${libs}/libtarv_${name}.a")
  endif()
  run("${CXX}" "${OUT}/hooks_registered_${level}.o" -o "${OUT}/hooks_${name}" ${archives} ${deps})
endforeach()
