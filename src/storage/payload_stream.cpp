#include "storage/payload_stream.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <system_error>

#include "crypto/aead_stream.h"
#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/sha256_stream.h"
#include "storage/atomic_write.h"
#include "storage/chunk_digest.h"
#include "storage/payload_batch.h"
#include "storage/pending_file.h"
#include "storage/posix_file.h"
#include "storage/safe_names.h"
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
    try {
        return PosixFile::open_regular_for_reading(source_path, LinkPolicy::follow);
    } catch (const NotRegularFileError&) {
        throw FileNotFoundError("Archivo de origen no encontrado: " + source_path.string());
    }
}

// A payload is only ever a regular file written by us; anything else under
// its name (a FIFO, a folder, a link) is damage, and must not block us.
PosixFile open_payload(const std::filesystem::path& payload_path) {
    try {
        return PosixFile::open_regular_for_reading(payload_path, LinkPolicy::refuse);
    } catch (const std::filesystem::filesystem_error& error) {
        // A missing or unreadable payload keeps its own kind of error.
        const bool planted = dynamic_cast<const NotRegularFileError*>(&error) != nullptr ||
                             error.code() == std::errc::too_many_symbolic_link_levels;
        if (!planted)
            throw;
        std::throw_with_nested(
            DataCorruptionError("El archivo cifrado no es un archivo normal o no se puede abrir: " +
                                payload_path.string()));
    }
}

[[noreturn]] void throw_too_large(const std::filesystem::path& source_path, std::uint64_t size) {
    throw InvalidArgumentError("El archivo " + source_path.string() + " (" + std::to_string(size) +
                               " bytes) supera el tamaño máximo que admite el baúl (" +
                               std::to_string(MAX_PAYLOAD_PLAINTEXT_SIZE) + " bytes).");
}

bool name_taken(const std::filesystem::filesystem_error& error) {
    return error.code() == std::errc::file_exists;
}

// Chunks read ahead of the digest: the reading, encrypting and writing
// thread runs at most this many chunks ahead of the hashing one.
constexpr std::size_t DIGEST_SLOTS = 3;

// Reads the whole source through the cipher and the digest, writing the
// payload to `out` as it goes. The digest is taken on a second thread from
// the same chunks; the payload's bytes do not depend on how the source is
// cut into chunks.
void seal_stream(PosixFile& source, PosixFile& out, ByteView dek, std::string_view file_id,
                 std::uint64_t expected_size, const PayloadProgress& progress,
                 SealedPayloadInfo& info) {
    const std::string associated_data = file_payload_associated_data(file_id);
    AesGcmStreamEncryptor encryptor(dek, as_bytes(associated_data));
    // A small file needs neither whole chunks nor a second thread; one byte
    // more than its size shows the end of the file in the first read.
    const std::size_t chunk_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(PAYLOAD_CHUNK_SIZE, expected_size + 1));
    ChunkDigest digest(DIGEST_SLOTS, chunk_size, expected_size >= PAYLOAD_CHUNK_SIZE);
    Bytes ciphertext(chunk_size);
    write_fault_point("write");
    out.write_all(encryptor.nonce());
    std::uint64_t done = 0;
    std::size_t chunks_written = 0;
    for (;;) {
        std::uint8_t* const chunk = digest.next_slot();
        const std::size_t length = source.read_up_to(chunk, chunk_size);
        if (length == 0)
            break;
        done += length;
        // The file may have grown since its size was checked.
        if (done > MAX_PAYLOAD_PLAINTEXT_SIZE)
            throw_too_large(source.path(), done);
        digest.submit(length);
        encryptor.update(ByteView(chunk, length), ciphertext.data());
        write_fault_point("write");
        out.write_all(ByteView(ciphertext.data(), length));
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
    PosixFile payload = open_payload(payload_path);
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
    const std::uint64_t ciphertext_size = size - GCM_OVERHEAD;
    // As when sealing: the digest is taken on a second thread from the same
    // decrypted chunks while this one writes them out.
    const auto chunk_size =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(ciphertext_size, 1, PAYLOAD_CHUNK_SIZE));
    ChunkDigest digest(DIGEST_SLOTS, chunk_size, ciphertext_size >= PAYLOAD_CHUNK_SIZE);
    std::uint64_t done = 0;
    while (done < ciphertext_size) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, ciphertext_size - done));
        std::uint8_t* const chunk = digest.next_slot();
        payload.read_exactly(chunk, length);
        decryptor.update(ByteView(chunk, length), chunk);
        digest.submit(length);
        if (sink)
            sink(ByteView(chunk, length));
        done += length;
        report(progress, done, ciphertext_size);
    }
    std::array<std::uint8_t, GCM_TAG_SIZE> tag{};
    payload.read_exactly(tag.data(), tag.size());
    decryptor.finish(tag);
    return digest.finish_hex();
}

}  // namespace

SealedPayloadInfo seal_file_into_batch(const std::filesystem::path& source_path,
                                       const std::filesystem::path& payload_path, ByteView dek,
                                       std::string_view file_id, PayloadBatch& batch,
                                       const PayloadProgress& progress) {
    PosixFile source = open_regular_source(source_path);
    const std::uint64_t expected_size = source.size();
    if (expected_size > MAX_PAYLOAD_PLAINTEXT_SIZE)
        throw_too_large(source_path, expected_size);

    SealedPayloadInfo info;
    write_fault_point("create");
    auto out = std::make_unique<PendingFile>(payload_path);
    seal_stream(source, out->file(), dek, file_id, expected_size, progress, info);
    batch.add(std::move(out), payload_path);
    return info;
}

SealedPayloadInfo seal_file_to_payload(const std::filesystem::path& source_path,
                                       const std::filesystem::path& payload_path, ByteView dek,
                                       std::string_view file_id, const PayloadProgress& progress) {
    PayloadBatch batch;
    SealedPayloadInfo info =
        seal_file_into_batch(source_path, payload_path, dek, file_id, batch, progress);
    batch.commit();
    return info;
}

std::string authenticate_payload(const std::filesystem::path& payload_path, ByteView dek,
                                 std::string_view file_id, const PayloadProgress& progress) {
    return open_stream(payload_path, dek, file_id, {}, progress);
}

std::filesystem::path open_payload_to_file(const std::filesystem::path& payload_path, ByteView dek,
                                           std::string_view file_id,
                                           const std::filesystem::path& destination,
                                           const DigestCheck& accept_digest,
                                           const PayloadProgress& progress,
                                           ExistingDestination existing) {
    write_fault_point("create");
    // Unverified plaintext never has a name: a failure or a kill before the
    // end leaves nothing visible.
    PendingFile out(destination);
    std::size_t chunks_written = 0;
    const std::string sha256_hex = open_stream(
        payload_path, dek, file_id,
        [&](ByteView plaintext) {
            write_fault_point("write");
            out.file().write_all(plaintext);
            if (++chunks_written % CHUNKS_PER_WRITEBACK == 0)
                out.file().start_writeback();
        },
        progress);
    if (accept_digest)
        accept_digest(sha256_hex);
    write_fault_point("fsync");
    out.file().sync();
    write_fault_point("rename");
    std::filesystem::path written = destination;
    if (existing == ExistingDestination::replace) {
        out.publish_replacing(destination);
    } else {
        const std::filesystem::path folder = destination.parent_path();
        const std::string name = destination.filename().string();
        for (;;) {
            written = free_destination(folder, name);
            try {
                out.publish_new(written);
                break;
            } catch (const std::filesystem::filesystem_error& error) {
                // Someone took the free name in the meantime: find the next.
                if (!name_taken(error))
                    throw;
            }
        }
    }
    // The file is in place and complete: the export has happened, whatever
    // the folder sync says.
    try {
        write_fault_point("dirsync");
        sync_directory(written.parent_path());
    } catch (const std::exception&) {
    }
    return written;
}

}  // namespace ferrolume
