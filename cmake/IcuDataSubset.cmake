# Build-time script (cmake -P): makes the ICU data package the updater links from the
# complete data of Debian's static archive, keeping only the items of a list.
#   ARCHIVE   libicudata.a (one object whose read-only data is the whole package)
#   ITEMS     the list of items (cmake/icu-data-items.txt)
#   PACKAGE   the package's name, e.g. icudt72l (ICU looks items up under it)
#   ENTRY     ICU's entry point without "_dat", e.g. icudt72
#   OUTPUT    the assembly file to write, defining the entry point
#   AR OBJCOPY ICUPKG GENCCODE  the tools
foreach(var ARCHIVE ITEMS PACKAGE ENTRY OUTPUT AR OBJCOPY ICUPKG GENCCODE)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "IcuDataSubset.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(out_dir ${OUTPUT} DIRECTORY)
set(work ${out_dir}/work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/complete ${work}/items ${work}/subset)

execute_process(COMMAND ${AR} t ${ARCHIVE} OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" members "${members}")
list(LENGTH members count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${ARCHIVE} holds ${count} objects, not ICU's data alone: ${members}")
endif()
execute_process(COMMAND ${AR} x ${ARCHIVE} ${members} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
# The package starts the object's read-only data (the entry point is at offset 0).
execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.rodata ${work}/${members}
                        ${work}/complete/${PACKAGE}.dat
                COMMAND_ERROR_IS_FATAL ANY)

# icupkg extracts what it finds and says nothing of the rest; adding fails on a missing item.
execute_process(COMMAND ${ICUPKG} -x ${ITEMS} -d ${work}/items ${work}/complete/${PACKAGE}.dat
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ICUPKG} -tl -a ${ITEMS} -s ${work}/items new ${work}/subset/${PACKAGE}.dat
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "icupkg could not make the package of ${ITEMS} (an item missing from ${ARCHIVE}, or an item without one it depends on): ${err}")
endif()

execute_process(COMMAND ${GENCCODE} -q -e ${ENTRY} -a gcc -d ${work} ${work}/subset/${PACKAGE}.dat
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${work}/${PACKAGE}_dat.S ${OUTPUT})
file(REMOVE_RECURSE ${work})
