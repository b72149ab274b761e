# What `cmake --install build --prefix P` puts under P for the appliance's other programs:
# the public headers, the level archives in <libdir>/tarv (no program names them), and
# what a program names instead, made at install time for the prefix:
#  - libtarv.a, the whole library, and libtarv_<level>.a, a level with those below it: GNU
#    ld scripts, as the C library's libc.so is one. EXTERN asks for the anchors of the
#    levels' registering files (lib/CMakeLists.txt), so that every hook table they fill is
#    filled whatever the program calls; GROUP makes the order of the archives not matter;
#  - tarv.pc: `pkg-config --static --cflags --libs tarv` is the whole compile and link line;
#  - the CMake package: find_package(tarv CONFIG) gives tarv::tarv.
# Included from lib/CMakeLists.txt, which holds TARV_LEVELS and the anchors.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The dependencies, as pkg-config modules, and the rest of the link line: the 1.x B-tree
# library by its file name (Debian ships no link for it), the C++ runtime for C programs.
set(TARV_PC_REQUIRES icu-uc icu-i18n libxml-2.0 sqlite3 zlib liblzma libcrypt)
list(JOIN TARV_PC_REQUIRES " " TARV_PC_REQUIRES_TEXT)
get_filename_component(TARV_DB1_FILE_NAME ${DB1_LIBRARY} NAME)
set(TARV_LINK_PRIVATE -l:${TARV_DB1_FILE_NAME} -lstdc++ -lm)
# A sanitized build's archives need the sanitizers' runtimes in the program.
set(TARV_LINK_OPTIONS "")
if(TARV_SANITIZE)
  set(TARV_LINK_OPTIONS -fsanitize=address,undefined)
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/tarv DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(level ${TARV_LEVELS})
  install(TARGETS tarv_${level} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarv)
endforeach()

# The link scripts and tarv.pc name absolute paths, so they are written when the prefix is
# known (cmake/InstallLinkFiles.cmake), from the values of this build.
set(values "")
foreach(var TARV_LEVELS TARV_PC_REQUIRES TARV_LINK_PRIVATE TARV_LINK_OPTIONS CMAKE_INSTALL_LIBDIR
            CMAKE_INSTALL_INCLUDEDIR PROJECT_VERSION)
  string(APPEND values "set(${var} [==[${${var}}]==])\n")
endforeach()
foreach(level ${TARV_LEVELS})
  string(APPEND values "set(TARV_HOOK_ANCHORS_${level} [==[${TARV_HOOK_ANCHORS_${level}}]==])\n")
endforeach()
string(APPEND values "set(TARV_INSTALL_WORK_DIR [==[${CMAKE_CURRENT_BINARY_DIR}/install-link-files]==])\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/install-link-values.cmake "${values}")
install(CODE "include([==[${CMAKE_CURRENT_BINARY_DIR}/install-link-values.cmake]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/InstallLinkFiles.cmake]==])")

set(TARV_INSTALL_LIBTARV ${CMAKE_INSTALL_LIBDIR}/libtarv.a)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/tarvConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tarvConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarv
  PATH_VARS TARV_INSTALL_LIBTARV CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tarvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/tarvConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarv)
