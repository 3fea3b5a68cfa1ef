# Run at every build (cmake -P): writes the Git revision the sources were
# built from into OUTPUT as the definition of mireldaRevision
# (generated/version.h), rewriting the file only when the text changes, so
# that an unchanged revision rebuilds nothing. SOURCE_DIR is the source
# folder. The revision is the commit's short hash, with ", with local
# changes" when tracked files differ from it; outside a checkout of its own
# (a source tarball) or without git it is empty.
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND commit)
        set(revision "git ${commit}")
        # --no-optional-locks: builds running side by side must not fight
        # over the index's lock.
        execute_process(COMMAND "${GIT_EXECUTABLE}" --no-optional-locks -C "${SOURCE_DIR}"
                                status --porcelain --untracked-files=no
                        OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE failed)
        if(NOT failed AND NOT changes STREQUAL "")
            string(APPEND revision ", with local changes")
        endif()
    endif()
endif()
set(text "// Written by cmake/revision.cmake at every build.\n#include \"generated/version.h\"\n\nconst char* const mireldaRevision = \"${revision}\";\n")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
