#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "utils/bytes.h"

namespace ferrolume {

class PayloadBatch;

// Files are sealed and opened in chunks of this size, so memory stays at a
// few chunks whatever the size of the file.
inline constexpr std::size_t PAYLOAD_CHUNK_SIZE = std::size_t{1} << 20;

// The most one AES-GCM sealing may cover: 2^39 - 256 bits.
inline constexpr std::uint64_t MAX_PAYLOAD_PLAINTEXT_SIZE = (std::uint64_t{1} << 36) - 32;

// Same type as ProgressCallback of the vault manager: bytes done, bytes in all.
using PayloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct SealedPayloadInfo {
    std::uint64_t plaintext_size = 0;
    std::uint64_t payload_size = 0;
    std::string sha256_hex;
};

// Reads `source_path` once, taking its SHA-256 and sealing it with the DEK
// (associated data "FILE:" + file id) from the same buffer, and writes the
// payload (nonce | ciphertext | tag, as encrypt_file_payload) to
// `payload_path` through a synced temporary file renamed into place.
// Raises InvalidArgumentError, before writing anything, for a source larger
// than MAX_PAYLOAD_PLAINTEXT_SIZE; on any failure no payload is left behind.
SealedPayloadInfo seal_file_to_payload(const std::filesystem::path& source_path,
                                       const std::filesystem::path& payload_path, ByteView dek,
                                       std::string_view file_id,
                                       const PayloadProgress& progress = {});

// The same sealing, for one of many files: the payload waits in `batch`,
// neither synced nor named, until the caller commits the batch (which makes
// all of its payloads durable at once). Raises as seal_file_to_payload; on
// failure nothing of this payload is left and the batch is as it was.
SealedPayloadInfo seal_file_into_batch(const std::filesystem::path& source_path,
                                       const std::filesystem::path& payload_path, ByteView dek,
                                       std::string_view file_id, PayloadBatch& batch,
                                       const PayloadProgress& progress = {});

// Authenticates the whole payload and returns the SHA-256 of its plaintext;
// the plaintext is discarded chunk by chunk. Raises DataCorruptionError for a
// payload that is too short or fails authentication.
std::string authenticate_payload(const std::filesystem::path& payload_path, ByteView dek,
                                 std::string_view file_id, const PayloadProgress& progress = {});

// Called with the plaintext's SHA-256 once the tag has verified; throwing
// from it refuses the result.
using DigestCheck = std::function<void(const std::string& sha256_hex)>;

// What to do when the destination's name is already taken.
enum class ExistingDestination { replace, keep };

// Decrypts the payload, in one pass, into a private (0600) file that has no
// name yet (PendingFile) in the destination's folder, which must exist. Only
// after the tag has verified and `accept_digest` has accepted the digest
// does the file get its name: `destination` itself, replacing what is there
// or, with ExistingDestination::keep, the first free "<stem>_<n><suffix>"
// beside it (free_destination). Returns the path written. On any failure
// nothing is left behind and `destination` is left as it was.
std::filesystem::path open_payload_to_file(
    const std::filesystem::path& payload_path, ByteView dek, std::string_view file_id,
    const std::filesystem::path& destination, const DigestCheck& accept_digest,
    const PayloadProgress& progress = {},
    ExistingDestination existing = ExistingDestination::replace);

// Payloads whose plaintext is at most this large are decrypted whole into
// memory before the first byte is handed on; larger ones are read twice.
inline constexpr std::uint64_t VERIFIED_IN_MEMORY_LIMIT = std::uint64_t{64} << 20;

// Receives the plaintext of a payload a chunk at a time.
using PlaintextSink = std::function<void(ByteView plaintext_chunk)>;

// Hands the plaintext of a payload to `sink` only after the tag has
// verified and `accept_digest` has accepted its SHA-256, so that nothing
// forged or damaged ever reaches it. Up to VERIFIED_IN_MEMORY_LIMIT the
// plaintext is held in memory (wiped afterwards) and handed on once; above
// it, a first pass over the open payload verifies and a second pass over the
// same descriptor decrypts again into `sink`. The second pass is checked as
// well: a payload overwritten in place between the passes (which no writer of
// ours does) raises DataCorruptionError after part of it went out.
void open_payload_to_sink(const std::filesystem::path& payload_path, ByteView dek,
                          std::string_view file_id, const DigestCheck& accept_digest,
                          const PlaintextSink& sink);

}  // namespace ferrolume
