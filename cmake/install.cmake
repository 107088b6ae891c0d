# What `cmake --install` puts under the prefix. Every path is relative to the prefix, so an
# install into any prefix is complete and works; debian/ packages the same install under /usr.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MV_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" CACHE STRING
    "Where the zsh completion goes, below the prefix")
set(MV_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python package goes, below the prefix")

install(TARGETS MVLib EXPORT MVLibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS mvdat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/share/mvdat.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/share/mvdat.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME mvdat)
install(FILES ${CMAKE_BINARY_DIR}/share/_mvdat DESTINATION ${MV_ZSH_COMPLETION_DIR})

# pkg-config: written when installing, once the prefix is known (cmake --install --prefix may
# name another than the one configured).
install(CODE "
  set(MV_PC_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/mvlib.pc.in\")
  set(MV_PC_OUTPUT \"${CMAKE_BINARY_DIR}/mvlib.pc\")
  set(MV_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(MV_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(MV_PC_VERSION \"${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_pkgconfig.cmake\")")

set(MV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MVLib)
install(EXPORT MVLibTargets NAMESPACE MVLib:: DESTINATION ${MV_CMAKE_PACKAGE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/MVLibConfig.cmake.in ${CMAKE_BINARY_DIR}/MVLibConfig.cmake COPYONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/MVLibConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/MVLibConfig.cmake ${CMAKE_BINARY_DIR}/MVLibConfigVersion.cmake
  DESTINATION ${MV_CMAKE_PACKAGE_DIR})

# The installed programs find libMVLib.so in the prefix's library folder, wherever the prefix is.
if(MV_INSTALL_RPATH)
  file(RELATIVE_PATH MV_BIN_TO_LIB "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(mvdat PROPERTIES INSTALL_RPATH "$ORIGIN/${MV_BIN_TO_LIB}")
endif()
