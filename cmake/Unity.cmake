# Unity builds of the library and the updater: most of their files are one small
# function each, whose compile time went to starting the compiler and loading the
# precompiled header. Files are compiled together in batches, except a file that
# could change what the files after it in its batch mean or refer to: one with names of
# its own (an anonymous namespace, a file-level static), a macro (such as the source name
# TARV_SOURCE_NAME its log lines carry, tarv/error.h) or a using-directive.
# Such a file is compiled alone, as before, so that no two files' private names meet.
option(TARV_UNITY "Compile the library and the updater in batches of files" ON)

function(tarv_unity_build target)
  if(NOT TARV_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    file(READ ${src} text)
    if(text MATCHES "namespace[ \t\n]*{|(^|\n)[ \t]*static[ \t]|#[ \t]*(define|undef|pragma)|using[ \t]+namespace")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
