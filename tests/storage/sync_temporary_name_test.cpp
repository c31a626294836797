/*
 * Checks that payload_id_in_transit finds the payload's id in the temporary names sync engines
 * give a file while they write it. Rows pair a file name with whether an id must come out, and one
 * test body runs for each row. The lambda at the end turns the row's label into the test name, so
 * labels must be unique and hold only letters, digits and underscores.
 */
#include "storage/sync_temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrolume {
namespace {

constexpr const char* ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct TransitCase {
    const char* label;
    std::string name;
    bool payload_in_transit;
};

class SyncTemporaryNameTest : public ::testing::TestWithParam<TransitCase> {};

TEST_P(SyncTemporaryNameTest, FindsThePayloadAnEngineIsStillWriting) {
    const TransitCase& row = GetParam();
    const auto id = payload_id_in_transit(row.name);
    if (row.payload_in_transit) {
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, ID);
    } else {
        // The message is evaluated only when the expectation fails, so an empty optional is not
        // dereferenced here.
        EXPECT_FALSE(id.has_value()) << *id;
    }
}

const std::string PAYLOAD = std::string(ID) + ".dat";

// Several refused rows sit one step from an accepted one: .entry in place of .dat, upper-case hex
// in the id, or an x straight after .dat.
INSTANTIATE_TEST_SUITE_P(
    EverySyncEngine, SyncTemporaryNameTest,
    ::testing::Values(
        TransitCase{"syncthing", ".syncthing." + PAYLOAD + ".tmp", true},
        TransitCase{"syncthing_windows", "~syncthing~" + PAYLOAD + ".tmp", true},
        TransitCase{"rclone", PAYLOAD + ".a1b2c3d4.partial", true},
        TransitCase{"rclone_plain", PAYLOAD + ".partial", true},
        TransitCase{"nextcloud", "." + PAYLOAD + ".~3f2a9c", true},
        TransitCase{"owncloud_part", PAYLOAD + ".~3f2a9c.part", true},
        TransitCase{"part", PAYLOAD + ".part", true},
        TransitCase{"unison", ".unison." + PAYLOAD + ".9f8e7d.unison.tmp", true},
        TransitCase{"the_payload_itself", PAYLOAD, false},
        TransitCase{"our_own_temporary", PAYLOAD + ".0123456789abcdef0123456789abcdef.tmp", false},
        TransitCase{"a_record_in_transit", ".syncthing." + std::string(ID) + ".entry.tmp", false},
        TransitCase{"hidden_payload_without_engine_tag", "." + PAYLOAD, false},
        TransitCase{"id_not_canonical", ".syncthing.0F8FAD5B-D9CB-469F-A165-70867728950E.dat.tmp",
                    false},
        TransitCase{"extension_run_on", ".syncthing." + PAYLOAD + "x.tmp", false}),
    [](const ::testing::TestParamInfo<TransitCase>& info) { return info.param.label; });

}  // namespace
}  // namespace ferrolume
