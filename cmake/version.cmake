# Writes the version header: the project's version, and the git revision when
# the sources are a git checkout. Run at every build, so a new commit shows up
# without a fresh configure; the header is only rewritten when it changes.
# In: SOURCE_DIR, OUTPUT, VERSION.
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
            --match=NoTagMatchesThis
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(revision "")
  endif()
endif()
set(text "${VERSION}")
if(revision)
  set(text "${VERSION} (git ${revision})")
endif()
set(content "// Made by cmake/version.cmake at build time.\n#pragma once\n#define THORNWHISTLE_VERSION_TEXT \"${text}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
