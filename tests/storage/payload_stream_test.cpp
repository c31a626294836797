/*
 * Seals files into encrypted payloads chunk by chunk and opens them again into a file or a sink,
 * holding the result against encryption of the whole content in one call. The fixture gives each
 * test its own folder, key and payload path; a test writes a source, seals it, then opens the
 * payload, alters it or makes one write step fail, and finally lists the folder for leftovers. The
 * step hook and the switch for unnamed files live outside the fixture, so a test that sets them
 * has to put them back before it ends.
 */
#include "storage/payload_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "case_label_name.h"
#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/sha256_stream.h"
#include "storage/atomic_write.h"
#include "storage/direct_output.h"
#include "storage/failing_write_steps.h"
#include "storage/named_temporaries_only.h"
#include "storage/pending_file.h"
#include "storage/storage_test_support.h"
#include "utils/errors.h"
#include "utils/secure_random.h"

namespace ferrolume {
namespace {

using testing_support::bytes_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::ScopedWriteFault;
using testing_support::TempDir;
using testing_support::write_file;

constexpr const char* FILE_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* OTHER_ID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The bytes are random and may include NUL, so the string is built from iterators, which keep the
// full length.
std::string random_text(std::size_t size) {
    const Bytes bytes = secure_random_bytes(size);
    return std::string(bytes.begin(), bytes.end());
}

// Hashes the text in a single update, so the expected value does not depend on how the code under
// test splits its chunks.
std::string sha256_hex_of(const std::string& text) {
    Sha256Stream digest;
    digest.update(as_bytes(text));
    return digest.finish_hex();
}

class PayloadStreamTest : public ::testing::Test {
  protected:
    // Must stay ahead of payload_, whose initialiser uses it.
    TempDir dir_;
    SecureBuffer dek_ = generate_key();
    std::filesystem::path payload_ = dir_ / "data" / (std::string(FILE_ID) + ".dat");

    // The data folder exists before any sealing, so tests can list it even when sealing is refused
    // at the start.
    void SetUp() override { std::filesystem::create_directories(payload_.parent_path()); }
};

class PayloadSizes : public PayloadStreamTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PayloadSizes, SealedPayloadOpensWithTheWholeFileDecryptorAndBack) {
    const std::string content = random_text(GetParam());
    write_file(dir_ / "source", content);

    const SealedPayloadInfo info = seal_file_to_payload(dir_ / "source", payload_, dek_, FILE_ID);
    EXPECT_EQ(info.plaintext_size, content.size());
    // The overhead is the nonce in front and the tag behind, so an empty source still gives a
    // payload of GCM_OVERHEAD bytes.
    EXPECT_EQ(info.payload_size, content.size() + GCM_OVERHEAD);
    EXPECT_EQ(info.sha256_hex, sha256_hex_of(content));
    const std::string payload = read_file(payload_);
    EXPECT_EQ(payload.size(), info.payload_size);
    EXPECT_EQ(decrypt_file_payload(dek_, as_bytes(payload), FILE_ID), bytes_of(content));
    // Byte for byte what sealing the whole file at once gives with the same nonce.
    EXPECT_EQ(bytes_of(payload), encrypt_aes_gcm(dek_, as_bytes(content),
                                                 as_bytes(file_payload_associated_data(FILE_ID)),
                                                 as_bytes(payload).first(GCM_NONCE_SIZE)));

    // And the other way: a payload sealed whole opens through the stream.
    const Bytes whole = encrypt_file_payload(dek_, as_bytes(content), FILE_ID);
    // Overwrites the payload sealed by the stream, so the checks below read the one sealed whole.
    write_file(payload_, std::string(whole.begin(), whole.end()));
    EXPECT_EQ(authenticate_payload(payload_, dek_, FILE_ID), sha256_hex_of(content));
    // The last argument is the digest check, which may throw to refuse the content; {} passes
    // none.
    open_payload_to_file(payload_, dek_, FILE_ID, dir_ / "out", {});
    EXPECT_EQ(read_file(dir_ / "out"), content);
}

// The sizes sit on both sides of each chunk border, where a last chunk that is empty, full or one
// byte long could be lost or counted twice.
INSTANTIATE_TEST_SUITE_P(Sizes, PayloadSizes,
                         ::testing::Values(0, 1, PAYLOAD_CHUNK_SIZE - 1, PAYLOAD_CHUNK_SIZE,
                                           PAYLOAD_CHUNK_SIZE + 1, 2 * PAYLOAD_CHUNK_SIZE + 5,
                                           5 * PAYLOAD_CHUNK_SIZE + 3,
                                           // Written past the page cache: whole
                                           // blocks, with and without a tail,
                                           // and a payload just over the size
                                           // whose plaintext is just under it.
                                           DIRECT_OUTPUT_MIN_SIZE - GCM_OVERHEAD,
                                           DIRECT_OUTPUT_MIN_SIZE + PAYLOAD_CHUNK_SIZE,
                                           DIRECT_OUTPUT_MIN_SIZE + 3 * 4096 + 7));

TEST_F(PayloadStreamTest, ProgressIsReportedPerChunk) {
    // One byte more than a chunk makes two chunks, the second of a single byte.
    write_file(dir_ / "source", std::string(PAYLOAD_CHUNK_SIZE + 1, 'x'));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    seal_file_to_payload(
        dir_ / "source", payload_, dek_, FILE_ID,
        [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); });
    const std::uint64_t size = PAYLOAD_CHUNK_SIZE + 1;
    // The first number is the running total and not the size of the chunk, and both count
    // plaintext: the total is size, without the nonce and tag.
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                         {PAYLOAD_CHUNK_SIZE, size}, {size, size}}));
}

// Where files cannot be unnamed, the payload is read twice (authenticated,
// then written): the two passes report as halves of one file, and nothing
// is created before the first has proven the payload authentic.
TEST_F(PayloadStreamTest, WithoutUnnamedFilesTheTwoPassesReportAsOneFile) {
    // Two chunks read in two passes give four reports. Each pass is worth half the file, so a
    // chunk, itself half of the size, moves the count by size / 4.
    const std::uint64_t size = 2 * PAYLOAD_CHUNK_SIZE;
    write_file(dir_ / "source", std::string(size, 'y'));
    seal_file_to_payload(dir_ / "source", payload_, dek_, FILE_ID);
    // Switched on after sealing, so that it affects the opening alone.
    set_unnamed_files_disabled(true);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    std::vector<std::pair<std::string, std::size_t>> steps;
    // Stores with each step how many progress reports had been made by then, which places the step
    // in the first or the second pass.
    set_write_step_hook([&](const char* step) { steps.emplace_back(step, calls.size()); });
    open_payload_to_file(
        payload_, dek_, FILE_ID, dir_ / "out", {},
        [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); });
    set_write_step_hook({});
    set_unnamed_files_disabled(false);
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                         {size / 4, size}, {size / 2, size}, {3 * size / 4, size}, {size, size}}));
    // The named file is created (the second "create") only after the first pass.
    const auto created = std::count_if(steps.begin(), steps.end(), [](const auto& step) {
        // The first pass makes two reports, one for each chunk, so a count of 2 or more means that
        // it has read the whole payload.
        return step.first == "create" && step.second >= 2;
    });
    EXPECT_EQ(created, 1);
    EXPECT_EQ(read_file(dir_ / "out"), std::string(size, 'y'));
}

TEST_F(PayloadStreamTest, PayloadOfAnotherIdOrKeyFailsAuthentication) {
    write_file(dir_ / "source", "contenido");
    seal_file_to_payload(dir_ / "source", payload_, dek_, FILE_ID);
    // The id goes into the associated data covered by the tag, so the right key with another id
    // fails just as a wrong key does.
    EXPECT_THROW(authenticate_payload(payload_, dek_, OTHER_ID), DataCorruptionError);
    const SecureBuffer other_key = generate_key();
    EXPECT_THROW(authenticate_payload(payload_, other_key, FILE_ID), DataCorruptionError);
}

TEST_F(PayloadStreamTest, TooShortPayloadGivesTheSameMessageAsTheWholeFileDecryptor) {
    // One byte below the minimum of 28, the size of a payload with no content.
    write_file(payload_, std::string(27, 'x'));
    try {
        authenticate_payload(payload_, dek_, FILE_ID);
        // Reached when nothing was thrown; FAIL also returns from the test.
        FAIL() << "no error";
    } catch (const DataCorruptionError& error) {
        EXPECT_STREQ(error.what(),
                     "El payload cifrado es demasiado corto (27 bytes). Mínimo esperado: 28 "
                     "bytes.");
    }
}

TEST_F(PayloadStreamTest, SourceLargerThanOneSealingIsRefusedBeforeWriting) {
    const auto source = dir_ / "huge.bin";
    write_file(source, "");
    // One byte over the limit is the smallest size that must be refused. Extending the empty file
    // stores no data, so the test needs no disk space of that size.
    std::filesystem::resize_file(source, MAX_PAYLOAD_PLAINTEXT_SIZE + 1);  // sparse
    EXPECT_THROW(seal_file_to_payload(source, payload_, dek_, FILE_ID), InvalidArgumentError);
    EXPECT_TRUE(names_in(payload_.parent_path()).empty());
}

TEST_F(PayloadStreamTest, FolderSourceIsNotFound) {
    std::filesystem::create_directory(dir_ / "folder");
    // A folder can exist at the path and still count as not found, because there is no regular
    // file to read there.
    EXPECT_THROW(seal_file_to_payload(dir_ / "folder", payload_, dek_, FILE_ID), FileNotFoundError);
    EXPECT_TRUE(names_in(payload_.parent_path()).empty());
}

struct FaultCase {
    const char* step;
    // Counted from 1: {"write", 3} makes the third write fail and lets the first two through.
    int occurrence;
};

class SealFault : public PayloadStreamTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SealFault, LeavesNoPayloadAndNoTemporaryFile) {
    // Two full chunks and a last one of 3 bytes fix the numbering of the writes below. With a
    // source of one chunk the tag would be write 3, and a fault on write 5 would not fire.
    write_file(dir_ / "source", std::string(2 * PAYLOAD_CHUNK_SIZE + 3, 'z'));
    {
        ScopedWriteFault fault(GetParam().step, GetParam().occurrence);
        EXPECT_THROW(seal_file_to_payload(dir_ / "source", payload_, dek_, FILE_ID),
                     std::system_error);
    }
    // In the "dirsync" case the payload already has its final name when the step fails, so sealing
    // has to take that name away again.
    EXPECT_TRUE(names_in(payload_.parent_path()).empty());
    EXPECT_EQ(read_file(dir_ / "source").size(), 2 * PAYLOAD_CHUNK_SIZE + 3);
}

// "write" 1 is the nonce, 2-4 the chunks, 5 the tag.
INSTANTIATE_TEST_SUITE_P(Steps, SealFault,
                         ::testing::Values(FaultCase{"create", 1}, FaultCase{"write", 1},
                                           FaultCase{"write", 3}, FaultCase{"write", 5},
                                           FaultCase{"fsync", 1}, FaultCase{"rename", 1},
                                           FaultCase{"dirsync", 1}));

class OpenFault : public PayloadStreamTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OpenFault, KeepsTheDestinationAndLeavesNoTemporaryFile) {
    write_file(dir_ / "source", std::string(2 * PAYLOAD_CHUNK_SIZE + 3, 'z'));
    // Sealed before the fault exists, so the failure falls on the opening.
    seal_file_to_payload(dir_ / "source", payload_, dek_, FILE_ID);
    const auto out_dir = dir_ / "out";
    write_file(out_dir / "informe.pdf", "previous");
    {
        ScopedWriteFault fault(GetParam().step, GetParam().occurrence);
        EXPECT_THROW(open_payload_to_file(payload_, dek_, FILE_ID, out_dir / "informe.pdf", {}),
                     std::system_error);
    }
    EXPECT_EQ(read_file(out_dir / "informe.pdf"), "previous");
    EXPECT_EQ(names_in(out_dir), std::vector<std::string>{"informe.pdf"});
}

// The cases stop at "rename", the last step at which the old file still holds the name and can be
// kept.
INSTANTIATE_TEST_SUITE_P(Steps, OpenFault,
                         ::testing::Values(FaultCase{"create", 1}, FaultCase{"write", 1},
                                           FaultCase{"write", 3}, FaultCase{"fsync", 1},
                                           FaultCase{"rename", 1}));

TEST_F(PayloadStreamTest, RefusedDigestOrFailedTagKeepsTheDestinationAndRemovesTheTemporary) {
    write_file(dir_ / "source", std::string(PAYLOAD_CHUNK_SIZE + 7, 'q'));
    seal_file_to_payload(dir_ / "source", payload_, dek_, FILE_ID);
    const auto out = dir_ / "out" / "file.bin";
    write_file(out, "previous");

    // The payload itself is authentic here; what stops it is the callback, whose exception must
    // reach the caller before the destination is replaced.
    EXPECT_THROW(open_payload_to_file(
                     payload_, dek_, FILE_ID, out,
                     [](const std::string&) { throw DataCorruptionError("hash distinto"); }),
                 DataCorruptionError);

    std::string payload = read_file(payload_);
    // Flipping one bit of the last byte leaves the ciphertext intact, so the fault shows only once
    // the whole payload has been read and the tag is compared.
    payload.back() ^= 0x01;  // the tag
    write_file(payload_, payload);
    EXPECT_THROW(open_payload_to_file(payload_, dek_, FILE_ID, out, {}), DataCorruptionError);

    // Checked once for both refusals: neither may have touched the destination.
    EXPECT_EQ(read_file(out), "previous");
    EXPECT_EQ(names_in(out.parent_path()), std::vector<std::string>{"file.bin"});
}

}  // namespace
}  // namespace ferrolume

namespace ferrolume {
namespace {

struct SinkCase {
    const char* label;
    std::size_t size;
    bool tampered;
    bool digest_refused;
};

// gtest finds this overload by its name and the namespace of SinkCase, and prints the label in
// place of the raw bytes of the struct.
void PrintTo(const SinkCase& row, std::ostream* out) {
    *out << row.label;
}

class VerifiedSink : public PayloadStreamTest, public ::testing::WithParamInterface<SinkCase> {};

// The sink sees the whole plaintext or nothing: never a byte of a payload
// whose tag or checksum fails, on either side of the in-memory limit.
TEST_P(VerifiedSink, SeesTheWholePlaintextOrNothing) {
    const SinkCase& row = GetParam();
    const std::string content = random_text(row.size);
    write_file(dir_ / "source", content);
    seal_file_to_payload(dir_ / "source", payload_, dek_, FILE_ID);
    if (row.tampered) {
        std::string sealed = read_file(payload_);
        // The middle byte is ciphertext: 1000 bytes of content make a payload of 1028, and byte
        // 514 lies well clear of the nonce and the tag.
        sealed[sealed.size() / 2] ^= 0x01;
        write_file(payload_, sealed);
    }
    std::string seen;
    // Wrapped so that both branches below make the same call, one expecting a throw and the other
    // none.
    const auto run = [&] {
        open_payload_to_sink(
            payload_, dek_, FILE_ID,
            [&](const std::string& sha256_hex) {
                // Also compares the real digest, so the successful cases prove that the callback
                // receives the checksum of the plaintext.
                if (row.digest_refused || sha256_hex != sha256_hex_of(content))
                    throw DataCorruptionError("la suma no coincide");
            },
            [&](ByteView chunk) { seen.append(chunk.begin(), chunk.end()); });
    };
    if (row.tampered || row.digest_refused) {
        EXPECT_THROW(run(), DataCorruptionError);
        // Even a partial chunk counts as a failure here: nothing may arrive before the payload is
        // verified.
        EXPECT_EQ(seen.size(), 0u);
    } else {
        run();
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on a mismatch,
        // and these can be large and binary.
        EXPECT_TRUE(seen == content);
    }
}

// Just over the limit, so the payload takes the route for content that is not held in memory.
constexpr std::size_t ABOVE_MEMORY_LIMIT = VERIFIED_IN_MEMORY_LIMIT + 3;

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifiedSink,
    ::testing::Values(SinkCase{"empty", 0, false, false}, SinkCase{"small", 1000, false, false},
                      SinkCase{"small, tampered", 1000, true, false},
                      SinkCase{"small, checksum refused", 1000, false, true},
                      SinkCase{"above the memory limit", ABOVE_MEMORY_LIMIT, false, false},
                      SinkCase{"above the memory limit, tampered", ABOVE_MEMORY_LIMIT, true,
                               false}),
    testing_support::CaseLabelName());

}  // namespace
}  // namespace ferrolume
