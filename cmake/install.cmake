# What `cmake --install` puts under the prefix, and the .deb that `cpack -G DEB` makes of it.
# Every path is relative to the prefix, so an install into any prefix is complete and works.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MV_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" CACHE STRING
    "Where the zsh completion goes, below the prefix")
set(MV_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python module goes, below the prefix")

install(TARGETS MVLib EXPORT MVLibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS mvdat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/share/mvdat.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/share/mvdat.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME mvdat)
install(FILES ${CMAKE_BINARY_DIR}/share/_mvdat DESTINATION ${MV_ZSH_COMPLETION_DIR})

# pkg-config: the prefix is found from the .pc file's own place, so it holds for any prefix.
file(RELATIVE_PATH MV_PC_PREFIX_FROM_PCDIR "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" MV_PC_PREFIX_FROM_PCDIR "${MV_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mvlib.pc.in ${CMAKE_BINARY_DIR}/mvlib.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/mvlib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(MV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MVLib)
install(EXPORT MVLibTargets NAMESPACE MVLib:: DESTINATION ${MV_CMAKE_PACKAGE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/MVLibConfig.cmake.in ${CMAKE_BINARY_DIR}/MVLibConfig.cmake COPYONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/MVLibConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/MVLibConfig.cmake ${CMAKE_BINARY_DIR}/MVLibConfigVersion.cmake
  DESTINATION ${MV_CMAKE_PACKAGE_DIR})

# The installed programs find libMVLib.so in the prefix's library folder, wherever the prefix is.
file(RELATIVE_PATH MV_BIN_TO_LIB "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(mvdat PROPERTIES INSTALL_RPATH "$ORIGIN/${MV_BIN_TO_LIB}")

set(CPACK_PACKAGE_NAME mvdat)
set(CPACK_PACKAGE_VENDOR "Morvane DAT Unpacker")
set(CPACK_PACKAGE_CONTACT "Morvane DAT Unpacker developers <mvdat@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Unpacker of Morvane .DAT archives, with the name hash library")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
