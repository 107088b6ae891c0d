# install_pkgconfig.cmake: writes and installs mvlib.pc; run by `cmake --install`, where
# CMAKE_INSTALL_PREFIX is the prefix installed into (DESTDIR, when set, goes before it).
# Under /usr and /usr/local the file names the prefix itself, as pkg-config expects of the
# system's own folders (it then leaves out -I/usr/include); anywhere else the prefix is found
# from the file's own place, so that the install can be moved.
string(REGEX REPLACE "(.)/+$" "\\1" mv_prefix "${CMAKE_INSTALL_PREFIX}")
if(mv_prefix STREQUAL "/usr" OR mv_prefix STREQUAL "/usr/local")
  set(MV_PC_PREFIX "${mv_prefix}")
else()
  file(RELATIVE_PATH mv_up "/prefix/${MV_PC_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" mv_up "${mv_up}")
  set(MV_PC_PREFIX "\${pcfiledir}/${mv_up}")
endif()
configure_file("${MV_PC_TEMPLATE}" "${MV_PC_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${MV_PC_LIBDIR}/pkgconfig" TYPE FILE FILES "${MV_PC_OUTPUT}")
