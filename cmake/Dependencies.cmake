# Every dependency comes from a Debian package; scripts/install-deps.sh installs them all.
# A missing one stops the configure step with the package to install.

function(tarv_missing what package)
  message(FATAL_ERROR "${what} was not found: install the Debian package '${package}' "
                      "(scripts/install-deps.sh installs every dependency)")
endfunction()

find_package(PkgConfig)

find_package(ICU COMPONENTS uc i18n data)
if(NOT ICU_FOUND)
  tarv_missing("ICU" "libicu-dev")
endif()

find_package(LibXml2)
if(NOT LibXml2_FOUND)
  tarv_missing("libxml2" "libxml2-dev")
endif()

find_package(SQLite3)
if(NOT SQLite3_FOUND)
  tarv_missing("SQLite 3" "libsqlite3-dev")
endif()

find_package(ZLIB)
if(NOT ZLIB_FOUND)
  tarv_missing("zlib" "zlib1g-dev")
endif()

# The 1.x B-tree library ships only its shared object (no header, no .so link);
# its interface is declared in include/tarv/db1.h.
find_library(DB1_LIBRARY NAMES libdb1.so.2 PATHS /lib /usr/lib /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu)
if(NOT DB1_LIBRARY)
  tarv_missing("The 1.x dbopen B-tree library" "libdb1-compat")
endif()
add_library(tarv_db1 SHARED IMPORTED GLOBAL)
set_target_properties(tarv_db1 PROPERTIES IMPORTED_LOCATION ${DB1_LIBRARY}
                                          IMPORTED_NO_SONAME FALSE)

if(TARV_BUILD_TESTS OR NOT DEFINED TARV_BUILD_TESTS)
  find_package(GTest)
  if(NOT GTest_FOUND)
    tarv_missing("GoogleTest" "libgtest-dev")
  endif()
endif()

if(TARV_BUILD_BENCH OR NOT DEFINED TARV_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    tarv_missing("Google Benchmark" "libbenchmark-dev")
  endif()
endif()
