// Taking entries out and putting them back must leave the map exactly as it
// was: a change whose save fails is undone this way, and the list a user
// sees keeps its order and every look-up.
#include "storage/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrolume {
namespace {

struct TakeCase {
    const char* name;
    std::vector<std::string> taken;
};

class OrderedMapTakeAndPutBack : public ::testing::TestWithParam<TakeCase> {};

std::vector<std::string> keys_of(const OrderedMap<int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

TEST_P(OrderedMapTakeAndPutBack, RestoresOrderValuesAndLookups) {
    const std::vector<std::string> original{"a", "b", "c", "d", "e", "f"};
    OrderedMap<int> map;
    for (std::size_t i = 0; i < original.size(); ++i)
        map.insert_or_assign(original[i], static_cast<int>(i));

    OrderedMap<int>::Taken taken = map.take_all(GetParam().taken);
    for (const std::string& key : GetParam().taken)
        EXPECT_FALSE(map.contains(key)) << key;
    // What a failed save undoes: entries added after the removal go first.
    map.insert_or_assign("nuevo", 99);
    map.erase_all({"nuevo"});
    map.put_back(std::move(taken));

    EXPECT_EQ(keys_of(map), original);
    for (std::size_t i = 0; i < original.size(); ++i) {
        ASSERT_NE(map.find(original[i]), nullptr) << original[i];
        EXPECT_EQ(*map.find(original[i]), static_cast<int>(i));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderedMapTakeAndPutBack,
    ::testing::Values(TakeCase{"Nothing", {}}, TakeCase{"First", {"a"}}, TakeCase{"Last", {"f"}},
                      TakeCase{"Scattered", {"e", "b", "d"}}, TakeCase{"Adjacent", {"c", "d"}},
                      TakeCase{"Everything", {"a", "b", "c", "d", "e", "f"}},
                      TakeCase{"UnknownAndTwice", {"zz", "b", "b"}}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ferrolume
