# tarv_icudata: the ICU data linked into a program with TARV_STATIC_DEPS, in place of the
# whole of libicudata.a. It holds only the items of cmake/icu-data-items.txt, cut at build
# time from the data of the installed Debian package with icupkg and genccode
# (icu-devtools). The shared ICU the tests link keeps its complete data, which the test
# of the linked items compares with.

find_program(TARV_ICUPKG icupkg PATHS /usr/sbin /usr/bin)
find_program(TARV_GENCCODE genccode PATHS /usr/sbin /usr/bin)
if(NOT TARV_ICUPKG OR NOT TARV_GENCCODE)
  tarv_missing("ICU's data tools icupkg and genccode" "icu-devtools")
endif()
if(NOT CMAKE_OBJCOPY OR NOT CMAKE_AR)
  tarv_missing("objcopy and ar" "binutils")
endif()

string(REGEX MATCH "^[0-9]+" TARV_ICU_MAJOR "${ICU_VERSION}")
if(TARV_ICU_MAJOR STREQUAL "")
  message(FATAL_ERROR "The version of the installed ICU is unknown ('${ICU_VERSION}')")
endif()
# Little-endian ASCII data: the "l" of the package name.
set(TARV_ICU_PACKAGE icudt${TARV_ICU_MAJOR}l)
set(TARV_ICU_DATA_ITEMS ${CMAKE_CURRENT_LIST_DIR}/icu-data-items.txt)
set(TARV_ICU_DATA_ASM ${CMAKE_BINARY_DIR}/icudata/${TARV_ICU_PACKAGE}_dat.S)

add_custom_command(
  OUTPUT ${TARV_ICU_DATA_ASM}
  COMMAND ${CMAKE_COMMAND}
          -DARCHIVE=${TARV_STATIC_icudata} -DITEMS=${TARV_ICU_DATA_ITEMS}
          -DPACKAGE=${TARV_ICU_PACKAGE} -DENTRY=icudt${TARV_ICU_MAJOR} -DOUTPUT=${TARV_ICU_DATA_ASM}
          -DAR=${CMAKE_AR} -DOBJCOPY=${CMAKE_OBJCOPY} -DICUPKG=${TARV_ICUPKG} -DGENCCODE=${TARV_GENCCODE}
          -P ${CMAKE_CURRENT_LIST_DIR}/IcuDataSubset.cmake
  DEPENDS ${TARV_STATIC_icudata} ${TARV_ICU_DATA_ITEMS} ${CMAKE_CURRENT_LIST_DIR}/IcuDataSubset.cmake
  COMMENT "Cutting the ICU data items the updater uses out of ${TARV_STATIC_icudata}"
  VERBATIM)

enable_language(ASM)
add_library(tarv_icudata STATIC ${TARV_ICU_DATA_ASM})
