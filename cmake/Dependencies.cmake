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

# What the library links: the shared objects above, or, for a target that sets the property
# TARV_STATIC_DEPS, the static archives of the same libraries and the C++ runtime. The updater
# does: it runs from a patch directory on systems whose libraries are older or missing. Only the
# C library (name resolution, account lookups and dlopen need its shared form) and the 1.x B-tree
# library (Debian ships no archive of it) stay shared. Tests and benchmarks keep the shared
# objects: they link faster and are a fraction of the size.
set(TARV_STATIC_ARCHIVES
    "xml2=libxml2-dev" "sqlite3=libsqlite3-dev" "icui18n=libicu-dev" "icuuc=libicu-dev"
    "icudata=libicu-dev" "lzma=liblzma-dev" "z=zlib1g-dev" "crypt=libcrypt-dev")
set(TARV_STATIC_LIBRARIES "")
foreach(entry ${TARV_STATIC_ARCHIVES})
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 package)
  find_library(TARV_STATIC_${name} NAMES lib${name}.a)
  if(NOT TARV_STATIC_${name})
    tarv_missing("The static archive lib${name}.a" "${package}")
  endif()
  # The sanitizers' crypt_r wrapper calls the shared object's crypt_r, which a static copy
  # never loads: a sanitized updater would call through a null pointer.
  if(TARV_SANITIZE AND name STREQUAL "crypt")
    list(APPEND TARV_STATIC_LIBRARIES crypt)
  elseif(name STREQUAL "icudata")
    # ICU's complete data is most of the program's size; it links only the items it uses.
    list(APPEND TARV_STATIC_LIBRARIES tarv_icudata)
  else()
    list(APPEND TARV_STATIC_LIBRARIES ${TARV_STATIC_${name}})
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/IcuData.cmake)

add_library(tarv_deps_shared INTERFACE)
target_link_libraries(tarv_deps_shared INTERFACE
  ICU::uc ICU::i18n ICU::data LibXml2::LibXml2 SQLite::SQLite3 ZLIB::ZLIB tarv_db1 crypt)

add_library(tarv_deps_static INTERFACE)
target_link_libraries(tarv_deps_static INTERFACE ${TARV_STATIC_LIBRARIES} tarv_db1 m pthread dl)
target_link_options(tarv_deps_static INTERFACE -static-libstdc++ -static-libgcc)
# The archives' headers are the shared objects' headers.
target_include_directories(tarv_deps_static INTERFACE
  $<TARGET_PROPERTY:ICU::uc,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:LibXml2::LibXml2,INTERFACE_INCLUDE_DIRECTORIES>)

add_library(tarv_deps INTERFACE)
target_link_libraries(tarv_deps INTERFACE
  $<IF:$<BOOL:$<TARGET_PROPERTY:TARV_STATIC_DEPS>>,tarv_deps_static,tarv_deps_shared>)

if(TARV_BUILD_TESTS OR NOT DEFINED TARV_BUILD_TESTS)
  find_package(GTest)
  if(NOT GTest_FOUND)
    tarv_missing("GoogleTest" "libgtest-dev")
  endif()
  # The domain tests read the written Kerberos configuration with the Kerberos library's
  # own profile reader.
  pkg_check_modules(KRB5 IMPORTED_TARGET krb5)
  if(NOT KRB5_FOUND)
    tarv_missing("The Kerberos library" "libkrb5-dev")
  endif()
endif()

if(TARV_BUILD_BENCH OR NOT DEFINED TARV_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    tarv_missing("Google Benchmark" "libbenchmark-dev")
  endif()
endif()
