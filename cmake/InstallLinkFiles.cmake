# Runs at install time, when the prefix is known (see cmake/Install.cmake): writes the link
# scripts and tarv.pc for it and installs them as any other file (DESTDIR, the manifest).
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix MATCHES "[\"\n]")
  message(FATAL_ERROR "The link scripts cannot name a prefix holding a quote or a newline: '${prefix}'")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(full_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(full_${dir} "${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()

set(work "${TARV_INSTALL_WORK_DIR}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

# libtarv_<level>.a for each level, with the levels below it; libtarv.a the top one's.
set(anchors "")
set(archives "")
set(names "")
foreach(level ${TARV_LEVELS})
  list(APPEND anchors ${TARV_HOOK_ANCHORS_${level}})
  list(PREPEND archives "\"${full_LIBDIR}/tarv/libtarv_${level}.a\"")
  list(JOIN anchors " " externs)
  list(JOIN archives " " group)
  string(CONCAT text "/* GNU ld script: the tarv library up to its level ${level}.\n"
           "   The anchors keep the files that fill the levels' hook tables. */\n")
  if(externs)
    string(APPEND text "EXTERN(${externs})\n")
  endif()
  string(APPEND text "GROUP(${group})\n")
  file(WRITE "${work}/libtarv_${level}.a" "${text}")
  list(APPEND names "${work}/libtarv_${level}.a")
endforeach()
string(REGEX REPLACE "the tarv library up to its level [a-z]+" "the whole tarv library" text "${text}")
file(WRITE "${work}/libtarv.a" "${text}")
list(APPEND names "${work}/libtarv.a")
file(INSTALL DESTINATION "${full_LIBDIR}" TYPE FILE FILES ${names})

# pkg-config splits its values at blanks unless they are escaped.
string(REPLACE " " "\\ " pc_prefix "${prefix}")
string(REPLACE "${prefix}" "\${prefix}" pc_libdir "${full_LIBDIR}")
string(REPLACE "${prefix}" "\${prefix}" pc_includedir "${full_INCLUDEDIR}")
string(REPLACE " " "\\ " pc_libdir "${pc_libdir}")
string(REPLACE " " "\\ " pc_includedir "${pc_includedir}")
list(JOIN TARV_PC_REQUIRES " " requires)
list(JOIN TARV_LINK_PRIVATE " " libs_private)
list(PREPEND TARV_LINK_OPTIONS -ltarv)
list(JOIN TARV_LINK_OPTIONS " " libs)
file(WRITE "${work}/tarv.pc"
"prefix=${pc_prefix}
libdir=${pc_libdir}
includedir=${pc_includedir}

Name: tarv
Description: The VXM system library: foundation, storage, shared folders and accounts, services and network, task scheduler
Version: ${PROJECT_VERSION}
Requires.private: ${requires}
Cflags: -I\${includedir}
Libs: -L\${libdir} ${libs}
Libs.private: ${libs_private}
")
file(INSTALL DESTINATION "${full_LIBDIR}/pkgconfig" TYPE FILE FILES "${work}/tarv.pc")
