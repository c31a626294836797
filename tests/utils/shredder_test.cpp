/*
 * Runs secure_shred_file on real files in a temporary directory and watches each overwrite through
 * the shred chunk observer. The fixture installs the observer before a test and removes it
 * afterwards, storing a copy of every chunk with its pass index. Tests then compare those chunks,
 * the file's content and the names left in the directory. A test can also set a hook that runs
 * inside the write, to look at the file midway or to make a pass fail.
 */
#include "utils/shredder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "storage/storage_test_support.h"
#include "utils/observed_shred_chunks.h"

namespace ferrolume {
namespace {

using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct WrittenChunk {
    int pass;
    Bytes bytes;
};

// Records every chunk the shredder writes; can make one pass fail.
class ShredderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The chunk is recorded before the hook runs, so a chunk whose hook throws is still in the
        // list. The bytes are copied because the view is only borrowed.
        set_shred_chunk_observer([this](int pass, ByteView chunk) {
            chunks_.push_back({pass, Bytes(chunk.begin(), chunk.end())});
            if (on_chunk_)
                on_chunk_(pass);
        });
    }
    // The observer holds a pointer to this fixture, which gtest destroys after the test; left
    // installed, it would be called on a dead object.
    void TearDown() override { set_shred_chunk_observer({}); }

    std::vector<std::size_t> chunk_sizes() const {
        std::vector<std::size_t> sizes;
        for (const auto& chunk : chunks_)
            sizes.push_back(chunk.bytes.size());
        return sizes;
    }

    // Joins a pass's chunks in writing order, giving what that pass wrote over the whole file. A
    // pass that never ran gives an empty result.
    Bytes pass_bytes(int pass) const {
        Bytes all;
        for (const auto& chunk : chunks_) {
            if (chunk.pass == pass)
                all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        return all;
    }

    TempDir dir_;
    std::vector<WrittenChunk> chunks_;
    // Empty unless a test sets it, in which case it runs after each chunk and may throw.
    std::function<void(int pass)> on_chunk_;
};

Bytes bytes_of_string(const std::string& text) {
    return testing_support::bytes_of(text);
}

// True for an empty vector as well, so it says nothing about whether a pass wrote anything.
bool all_equal(const Bytes& bytes, std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == value; });
}

TEST_F(ShredderTest, FileOneByteLargerThanAChunkIsWrittenAsTwoChunksPerPass) {
    const auto path = dir_ / "secret.bin";
    write_file(path, std::string(SHRED_CHUNK_SIZE + 1, 'a'));
    EXPECT_TRUE(secure_shred_file(path));
    // 65537 bytes make one full chunk and one of a single byte, repeated for the three default
    // passes.
    EXPECT_EQ(chunk_sizes(), (std::vector<std::size_t>{65536, 1, 65536, 1, 65536, 1}));
    EXPECT_TRUE(names_in(dir_.path()).empty());  // neither the name nor any del_*.tmp is left
}

TEST_F(ShredderTest, PassesWriteZerosThenOnesThenFreshRandomBytes) {
    const auto path = dir_ / "secret.bin";
    // Three chunks, so that the random data of neighbouring chunks in one pass can be compared. Of
    // the five passes, 0 writes zeros, 1 writes 0xFF and 2 to 4 are random.
    const std::size_t size = 3 * SHRED_CHUNK_SIZE;
    write_file(path, std::string(size, 'a'));
    EXPECT_TRUE(secure_shred_file(path, 5));
    ASSERT_EQ(pass_bytes(4).size(), size);
    EXPECT_TRUE(all_equal(pass_bytes(0), 0x00));
    EXPECT_TRUE(all_equal(pass_bytes(1), 0xFF));
    EXPECT_NE(pass_bytes(2), pass_bytes(3));
    EXPECT_NE(pass_bytes(3), pass_bytes(4));
    EXPECT_FALSE(all_equal(pass_bytes(2), 0x00));
    // Random chunks are drawn anew for every chunk, not repeated.
    const Bytes random = pass_bytes(2);
    EXPECT_FALSE(std::equal(random.begin(), random.begin() + SHRED_CHUNK_SIZE,
                            random.begin() + SHRED_CHUNK_SIZE));
}

TEST_F(ShredderTest, EachPassReachesTheFileBeforeTheNextStarts) {
    const auto path = dir_ / "secret.bin";
    const auto other_name = dir_ / "hard-link-to-secret";
    write_file(path, std::string(100, 'a'));
    // The second name keeps the inode reachable after the shredder removes the first, so the
    // content can still be read at the end.
    std::filesystem::create_hard_link(path, other_name);
    std::vector<std::string> seen;
    // Reading through the other name shows what has reached the file, so data still held in the
    // writer's own buffer would not appear. At 100 bytes each pass is one chunk, hence three
    // readings.
    on_chunk_ = [&](int) { seen.push_back(read_file(other_name)); };
    EXPECT_TRUE(secure_shred_file(path));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::string(100, '\0'));
    EXPECT_EQ(seen[1], std::string(100, '\xff'));
    EXPECT_EQ(bytes_of_string(seen[2]), pass_bytes(2));
    EXPECT_EQ(read_file(other_name), "");  // truncated through the shared inode
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"hard-link-to-secret"});
}

TEST_F(ShredderTest, EmptyFileIsRemovedWithoutWriting) {
    const auto path = dir_ / "empty";
    write_file(path, "");
    EXPECT_TRUE(secure_shred_file(path));
    EXPECT_TRUE(chunks_.empty());
    EXPECT_TRUE(names_in(dir_.path()).empty());
}

TEST_F(ShredderTest, ZeroPassesStillTruncatesAndRemoves) {
    const auto path = dir_ / "f";
    write_file(path, "content");
    EXPECT_TRUE(secure_shred_file(path, 0));
    EXPECT_TRUE(chunks_.empty());
    EXPECT_TRUE(names_in(dir_.path()).empty());
}

TEST_F(ShredderTest, SymbolicLinkShredsTheTargetThroughTheLinkAndRemovesTheLink) {
    const auto target = dir_ / "target.txt";
    const auto link = dir_ / "link.txt";
    write_file(target, "confidential");
    // Opening follows the link, so the target is overwritten and truncated, while removal acts on
    // the link's own name. The target therefore stays behind, empty.
    std::filesystem::create_symlink(target, link);
    EXPECT_TRUE(secure_shred_file(link));
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(pass_bytes(0).size(), 12u);
}

TEST_F(ShredderTest, NonRegularPathsGiveFalseAndChangeNothing) {
    std::filesystem::create_directory(dir_ / "folder");
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    for (const char* name : {"folder", "dangling", "missing"}) {
        EXPECT_FALSE(secure_shred_file(dir_ / name)) << name;
    }
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"dangling", "folder"}));
    EXPECT_TRUE(chunks_.empty());
}

TEST_F(ShredderTest, FailureDuringThePassesRemovesTheFileAndGivesFalse) {
    const auto path = dir_ / "f";
    write_file(path, "content");
    // Pass 0 completes and pass 1 fails on its first chunk. The result is false although the file
    // is gone, so false does not tell a caller that the path still exists.
    on_chunk_ = [](int pass) {
        if (pass == 1)
            throw std::runtime_error("disco lleno");
    };
    EXPECT_FALSE(secure_shred_file(path));
    EXPECT_TRUE(names_in(dir_.path()).empty());
}

}  // namespace
}  // namespace ferrolume
