# The latest entry of the package's changelog names the version being built.
# cmake -DPARSECHANGELOG=dpkg-parsechangelog -DCHANGELOG=FILE -DVERSION=V -P changelog_test.cmake
execute_process(COMMAND ${PARSECHANGELOG} -l ${CHANGELOG} -S Version
  OUTPUT_VARIABLE latest OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CHANGELOG} could not be read as a Debian changelog")
endif()
if(NOT latest STREQUAL VERSION)
  message(FATAL_ERROR "the changelog's latest entry is ${latest}, the version being built ${VERSION}: add an entry")
endif()
message(STATUS "changelog entry ${latest}")
