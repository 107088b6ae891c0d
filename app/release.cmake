# release.cmake: lays out the release folder and zips it (run by the release target with -P).
file(REMOVE_RECURSE ${RELEASE_DIR})
file(MAKE_DIRECTORY ${RELEASE_DIR}/Projects)
file(COPY ${PROGRAMS} DESTINATION ${RELEASE_DIR})
# The readme with the version, and with CR LF line ends, as Windows' own editors expect.
file(READ ${README} readme)
string(REPLACE "@MV_VERSION@" "${VERSION}" readme "${readme}")
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${RELEASE_DIR}/readme.txt "${readme}")
# The starter name list of the bundled sample; without it the programs start with an empty one.
if(EXISTS ${NAME_LIST})
  file(COPY ${NAME_LIST} DESTINATION ${RELEASE_DIR}/Projects)
else()
  file(WRITE ${RELEASE_DIR}/Projects/FileNames.list "")
endif()
file(REMOVE ${RELEASE_ZIP})
file(GLOB_RECURSE entries RELATIVE ${RELEASE_DIR} ${RELEASE_DIR}/*)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${RELEASE_ZIP} --format=zip ${entries}
  WORKING_DIRECTORY ${RELEASE_DIR}
  RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "Could not write ${RELEASE_ZIP}")
endif()
