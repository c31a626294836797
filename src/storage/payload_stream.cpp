#include "storage/payload_stream.h"

#include <algorithm>
#include <array>
#include <string>

#include "crypto/aead_stream.h"
#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/sha256_stream.h"
#include "storage/atomic_write.h"
#include "storage/posix_file.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

using ChunkSink = std::function<void(ByteView plaintext_chunk)>;

// Large files are written back while they are being processed, instead of
// all at once by the final sync.
constexpr std::size_t CHUNKS_PER_WRITEBACK = 8;

void report(const PayloadProgress& progress, std::uint64_t done, std::uint64_t total) {
    if (progress)
        progress(done, total);
}

PosixFile open_regular_source(const std::filesystem::path& source_path) {
    PosixFile source = PosixFile::open_for_reading(source_path);
    if (!source.is_regular_file()) {
        throw FileNotFoundError("Archivo de origen no encontrado: " + source_path.string());
    }
    return source;
}

[[noreturn]] void throw_too_large(const std::filesystem::path& source_path, std::uint64_t size) {
    throw InvalidArgumentError("El archivo " + source_path.string() + " (" + std::to_string(size) +
                               " bytes) supera el tamaño máximo que admite el baúl (" +
                               std::to_string(MAX_PAYLOAD_PLAINTEXT_SIZE) + " bytes).");
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Reads the whole source through the cipher and the digest, writing the
// payload to `out` as it goes.
void seal_stream(PosixFile& source, PosixFile& out, ByteView dek, std::string_view file_id,
                 std::uint64_t expected_size, const PayloadProgress& progress,
                 SealedPayloadInfo& info) {
    const std::string associated_data = file_payload_associated_data(file_id);
    AesGcmStreamEncryptor encryptor(dek, as_bytes(associated_data));
    Sha256Stream digest;
    write_fault_point("write");
    out.write_all(encryptor.nonce());
    Bytes chunk(PAYLOAD_CHUNK_SIZE);
    std::uint64_t done = 0;
    std::size_t chunks_written = 0;
    for (;;) {
        const std::size_t length = source.read_up_to(chunk.data(), chunk.size());
        if (length == 0)
            break;
        done += length;
        // The file may have grown since its size was checked.
        if (done > MAX_PAYLOAD_PLAINTEXT_SIZE)
            throw_too_large(source.path(), done);
        const ByteView plaintext(chunk.data(), length);
        digest.update(plaintext);
        encryptor.update(plaintext, chunk.data());
        write_fault_point("write");
        out.write_all(plaintext);  // now ciphertext, encrypted in place
        if (++chunks_written % CHUNKS_PER_WRITEBACK == 0)
            out.start_writeback();
        report(progress, done, std::max(done, expected_size));
    }
    const auto tag = encryptor.finish();
    write_fault_point("write");
    out.write_all(tag);
    info.plaintext_size = done;
    info.payload_size = done + GCM_OVERHEAD;
    info.sha256_hex = digest.finish_hex();
}

// Decrypts the whole payload, handing each (not yet authenticated) plaintext
// chunk to `sink`, then verifies the tag. Returns the plaintext's SHA-256.
std::string open_stream(const std::filesystem::path& payload_path, ByteView dek,
                        std::string_view file_id, const ChunkSink& sink,
                        const PayloadProgress& progress) {
    PosixFile payload = PosixFile::open_for_reading(payload_path);
    const std::uint64_t size = payload.size();
    if (size < GCM_OVERHEAD) {
        throw DataCorruptionError("El payload cifrado es demasiado corto (" + std::to_string(size) +
                                  " bytes). Mínimo esperado: " + std::to_string(GCM_OVERHEAD) +
                                  " bytes.");
    }
    std::array<std::uint8_t, GCM_NONCE_SIZE> nonce{};
    payload.read_exactly(nonce.data(), nonce.size());
    const std::string associated_data = file_payload_associated_data(file_id);
    AesGcmStreamDecryptor decryptor(dek, nonce, as_bytes(associated_data));
    Sha256Stream digest;
    Bytes chunk(PAYLOAD_CHUNK_SIZE);
    const std::uint64_t ciphertext_size = size - GCM_OVERHEAD;
    std::uint64_t done = 0;
    while (done < ciphertext_size) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), ciphertext_size - done));
        payload.read_exactly(chunk.data(), length);
        decryptor.update(ByteView(chunk.data(), length), chunk.data());
        const ByteView plaintext(chunk.data(), length);
        digest.update(plaintext);
        if (sink)
            sink(plaintext);
        done += length;
        report(progress, done, ciphertext_size);
    }
    std::array<std::uint8_t, GCM_TAG_SIZE> tag{};
    payload.read_exactly(tag.data(), tag.size());
    decryptor.finish(tag);
    return digest.finish_hex();
}

}  // namespace

SealedPayloadInfo seal_file_to_payload(const std::filesystem::path& source_path,
                                       const std::filesystem::path& payload_path, ByteView dek,
                                       std::string_view file_id, const PayloadProgress& progress) {
    PosixFile source = open_regular_source(source_path);
    const std::uint64_t expected_size = source.size();
    if (expected_size > MAX_PAYLOAD_PLAINTEXT_SIZE)
        throw_too_large(source_path, expected_size);

    SealedPayloadInfo info;
    const std::filesystem::path temp_path = atomic_temp_path_for(payload_path);
    bool renamed = false;
    try {
        write_fault_point("create");
        PosixFile out = PosixFile::create_truncated(temp_path);
        seal_stream(source, out, dek, file_id, expected_size, progress, info);
        write_fault_point("fsync");
        out.sync();
        out.close();
        write_fault_point("rename");
        rename_or_throw(temp_path, payload_path);
        renamed = true;
        write_fault_point("dirsync");
        sync_directory(payload_path.parent_path());
    } catch (...) {
        // The payload's id is new and unlisted, so removing it loses nothing.
        remove_quietly(renamed ? payload_path : temp_path);
        throw;
    }
    return info;
}

std::string authenticate_payload(const std::filesystem::path& payload_path, ByteView dek,
                                 std::string_view file_id, const PayloadProgress& progress) {
    return open_stream(payload_path, dek, file_id, {}, progress);
}

void open_payload_to_file(const std::filesystem::path& payload_path, ByteView dek,
                          std::string_view file_id, const std::filesystem::path& destination,
                          const DigestCheck& accept_digest, const PayloadProgress& progress) {
    const std::filesystem::path temp_path = atomic_temp_path_for(destination);
    try {
        write_fault_point("create");
        PosixFile out = PosixFile::create_truncated(temp_path);
        std::size_t chunks_written = 0;
        const std::string sha256_hex = open_stream(
            payload_path, dek, file_id,
            [&](ByteView plaintext) {
                write_fault_point("write");
                out.write_all(plaintext);
                if (++chunks_written % CHUNKS_PER_WRITEBACK == 0)
                    out.start_writeback();
            },
            progress);
        if (accept_digest)
            accept_digest(sha256_hex);
        write_fault_point("fsync");
        out.sync();
        out.close();
        write_fault_point("rename");
        rename_or_throw(temp_path, destination);
    } catch (...) {
        // Unverified plaintext must not outlive a failed export.
        remove_quietly(temp_path);
        throw;
    }
    write_fault_point("dirsync");
    sync_directory(destination.parent_path());
}

}  // namespace ferrolume
