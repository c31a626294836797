# Compiles each library in batches of its sources (one translation unit per
# batch), so the heavy headers (the standard library, OpenSSL, nlohmann-json,
# Qt) are parsed once per batch instead of once per file: every build of CI
# compiles these libraries again, cold.
#
# The files below stay out of the batches: a test program or a fuzz target
# links its own definition of the functions they hold in place of the
# library's, which works only while the library's definition is alone in its
# object file.
set(FERROLUME_REPLACEABLE_SOURCES
  ${PROJECT_SOURCE_DIR}/src/utils/shred_chunk_written.cpp
  ${PROJECT_SOURCE_DIR}/src/crypto/argon2_availability.cpp
  ${PROJECT_SOURCE_DIR}/src/crypto/kdf_primitives.cpp
  ${PROJECT_SOURCE_DIR}/src/storage/write_steps.cpp
  ${PROJECT_SOURCE_DIR}/src/storage/unnamed_files.cpp)
set_source_files_properties(${FERROLUME_REPLACEABLE_SOURCES}
  DIRECTORY ${PROJECT_SOURCE_DIR}/src/utils ${PROJECT_SOURCE_DIR}/src/crypto
  ${PROJECT_SOURCE_DIR}/src/storage
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# A batch is one translation unit, so the private helpers and constants of
# the files in it share one anonymous namespace: such names must differ from
# file to file (a clash fails this build, which CI runs).
foreach(batched_target ferrolume_utils ferrolume_crypto ferrolume_storage ferrolume-cli
    ferrolume_ui)
  if(TARGET ${batched_target})
    set_target_properties(${batched_target} PROPERTIES UNITY_BUILD ON)
  endif()
endforeach()
