#include "storage/payload_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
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
#include "storage/direct_output.h"
#include "storage/export_temporaries.h"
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
    DirectOutput direct(out, expected_size + GCM_OVERHEAD);
    before_write_step("write");
    direct.write(encryptor.nonce());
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
        before_write_step("write");
        direct.write(ByteView(ciphertext.data(), length));
        if (++chunks_written % CHUNKS_PER_WRITEBACK == 0)
            out.start_writeback();
        report(progress, done, std::max(done, expected_size));
    }
    const auto tag = encryptor.finish();
    before_write_step("write");
    direct.write(tag);
    direct.finish();
    info.plaintext_size = done;
    info.payload_size = done + GCM_OVERHEAD;
    info.sha256_hex = digest.finish_hex();
}

// Decrypts the whole payload, handing each (not yet authenticated) plaintext
// chunk to `sink`, then verifies the tag. Returns the plaintext's SHA-256.
std::string open_stream(PosixFile& payload, ByteView dek, std::string_view file_id,
                        const ChunkSink& sink, const PayloadProgress& progress) {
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

std::string open_stream(const std::filesystem::path& payload_path, ByteView dek,
                        std::string_view file_id, const ChunkSink& sink,
                        const PayloadProgress& progress) {
    PosixFile payload = open_payload(payload_path);
    return open_stream(payload, dek, file_id, sink, progress);
}

std::uint64_t plaintext_size_of(std::uint64_t payload_size) {
    return payload_size >= GCM_OVERHEAD ? payload_size - GCM_OVERHEAD : 0;
}

// Progress of one of two passes over the same payload, as one whole: each
// pass is half of the file's bytes, so callers that count bytes never pass
// the file's size.
PayloadProgress pass_progress(const PayloadProgress& progress, int pass) {
    if (!progress)
        return {};
    return [&progress, pass](std::uint64_t done, std::uint64_t total) {
        progress((static_cast<std::uint64_t>(pass) * total + done) / 2, total);
    };
}

[[noreturn]] void throw_changed_while_read(const std::filesystem::path& payload_path) {
    throw DataCorruptionError("El archivo cifrado cambió mientras se leía: " +
                              payload_path.string());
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
    before_write_step("create");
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

namespace {

// Writes the plaintext of an open payload into `out`, chunk by chunk, and
// returns its SHA-256 once the tag has verified. `before_write` sees each
// chunk before it is written.
std::string decrypt_into(PosixFile& payload, ByteView dek, std::string_view file_id,
                         PendingFile& out, const std::function<void()>& before_write,
                         const PayloadProgress& progress) {
    std::size_t chunks_written = 0;
    DirectOutput direct(out.file(), plaintext_size_of(payload.size()));
    std::string sha256_hex = open_stream(
        payload, dek, file_id,
        [&](ByteView plaintext) {
            if (before_write)
                before_write();
            before_write_step("write");
            direct.write(plaintext);
            if (++chunks_written % CHUNKS_PER_WRITEBACK == 0)
                out.file().start_writeback();
        },
        progress);
    direct.finish();
    return sha256_hex;
}

// Gives the synced file its name; returns the name it got.
std::filesystem::path publish(PendingFile& out, const std::filesystem::path& destination,
                              ExistingDestination existing, const PayloadProgress& progress,
                              std::uint64_t plaintext_size) {
    if (existing == ExistingDestination::replace) {
        out.publish_replacing(destination);
        return destination;
    }
    const std::filesystem::path folder = destination.parent_path();
    const std::string name = destination.filename().string();
    // A search through many taken names can be stopped like the decryption.
    const NameSearchStep step = [&progress, plaintext_size] {
        report(progress, plaintext_size, plaintext_size);
    };
    for (unsigned long attempt = 0;; ++attempt) {
        std::filesystem::path written = free_destination(folder, name, step);
        try {
            out.publish_new(written);
            return written;
        } catch (const std::filesystem::filesystem_error& error) {
            // Someone took the free name in the meantime: find the next.
            if (!name_taken(error) || attempt >= MAX_NUMBERED_NAMES)
                throw;
        }
    }
}

// The file's identity and last change, as fstat gives them: any write to the
// payload, or another file put in its place, changes one of them.
struct PayloadState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const PayloadState& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

PayloadState state_of(const PosixFile& file) {
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0)
        throw_file_error("stat", file.path(), errno);
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// Where a file can only be written under a name, that name must never hold
// plaintext that has not proven authentic: the whole payload is
// authenticated first without writing anything, then decrypted again into
// the named file, each chunk only while the payload is still the one that
// was authenticated.
std::filesystem::path verify_then_write(const std::filesystem::path& payload_path, ByteView dek,
                                        std::string_view file_id,
                                        const std::filesystem::path& destination,
                                        const DigestCheck& accept_digest,
                                        const PayloadProgress& progress,
                                        ExistingDestination existing) {
    PosixFile first = open_payload(payload_path);
    const PayloadState verified = state_of(first);
    const std::string sha256_hex = open_stream(first, dek, file_id, {}, pass_progress(progress, 0));
    if (!(state_of(first) == verified))
        throw_changed_while_read(payload_path);
    if (accept_digest)
        accept_digest(sha256_hex);

    PosixFile second = open_payload(payload_path);
    const auto unchanged = [&] {
        if (!(state_of(second) == verified))
            throw_changed_while_read(payload_path);
    };
    unchanged();
    before_write_step("create");
    PendingFile out(destination, export_temp_path_for);
    const std::string again =
        decrypt_into(second, dek, file_id, out, unchanged, pass_progress(progress, 1));
    if (again != sha256_hex)
        throw_changed_while_read(payload_path);
    before_write_step("fsync");
    out.file().sync();
    before_write_step("rename");
    return publish(out, destination, existing, progress, plaintext_size_of(second.size()));
}

}  // namespace

std::filesystem::path open_payload_to_file(const std::filesystem::path& payload_path, ByteView dek,
                                           std::string_view file_id,
                                           const std::filesystem::path& destination,
                                           const DigestCheck& accept_digest,
                                           const PayloadProgress& progress,
                                           ExistingDestination existing) {
    // A kill may have left our temporaries here; they hold plaintext.
    remove_stale_export_temporaries_once(destination.parent_path());
    before_write_step("create");
    // Unverified plaintext never has a name: a failure or a kill before the
    // end leaves nothing visible.
    std::unique_ptr<PendingFile> out = PendingFile::unnamed_only(destination, export_temp_path_for);
    std::filesystem::path written;
    if (!out) {
        written = verify_then_write(payload_path, dek, file_id, destination, accept_digest,
                                    progress, existing);
    } else {
        PosixFile payload = open_payload(payload_path);
        const std::uint64_t size = plaintext_size_of(payload.size());
        const std::string sha256_hex = decrypt_into(payload, dek, file_id, *out, {}, progress);
        if (accept_digest)
            accept_digest(sha256_hex);
        before_write_step("fsync");
        out->file().sync();
        before_write_step("rename");
        written = publish(*out, destination, existing, progress, size);
    }
    // The file is in place and complete: the export has happened, whatever
    // the folder sync says.
    try {
        before_write_step("dirsync");
        sync_directory(written.parent_path());
    } catch (const std::exception&) {
    }
    return written;
}

}  // namespace ferrolume

namespace ferrolume {
namespace {

// Small enough to hold: decrypted whole, verified, then handed on in one go.
void open_small_payload_to_sink(PosixFile& payload, ByteView dek, std::string_view file_id,
                                const DigestCheck& accept_digest, const PlaintextSink& sink) {
    Bytes plaintext;
    plaintext.reserve(static_cast<std::size_t>(plaintext_size_of(payload.size())));
    try {
        const std::string sha256_hex =
            open_stream(payload, dek, file_id,
                        [&plaintext](ByteView chunk) {
                            plaintext.insert(plaintext.end(), chunk.begin(), chunk.end());
                        },
                        {});
        if (accept_digest)
            accept_digest(sha256_hex);
        sink(plaintext);
    } catch (...) {
        wipe_buffer(std::span<std::uint8_t>(plaintext));
        throw;
    }
    wipe_buffer(std::span<std::uint8_t>(plaintext));
}

}  // namespace

void open_payload_to_sink(const std::filesystem::path& payload_path, ByteView dek,
                          std::string_view file_id, const DigestCheck& accept_digest,
                          const PlaintextSink& sink) {
    PosixFile first = open_payload(payload_path);
    if (plaintext_size_of(first.size()) <= VERIFIED_IN_MEMORY_LIMIT) {
        open_small_payload_to_sink(first, dek, file_id, accept_digest, sink);
        return;
    }
    const PayloadState verified = state_of(first);
    const std::string sha256_hex = open_stream(first, dek, file_id, {}, {});
    if (!(state_of(first) == verified))
        throw_changed_while_read(payload_path);
    if (accept_digest)
        accept_digest(sha256_hex);

    PosixFile second = open_payload(payload_path);
    if (!(state_of(second) == verified))
        throw_changed_while_read(payload_path);
    const std::string again = open_stream(second, dek, file_id,
                                          [&](ByteView chunk) {
                                              if (!(state_of(second) == verified))
                                                  throw_changed_while_read(payload_path);
                                              sink(chunk);
                                          },
                                          {});
    if (again != sha256_hex)
        throw_changed_while_read(payload_path);
}

}  // namespace ferrolume
