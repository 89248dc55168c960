// The one truth rule for stored JSON values, and the history marks' variant
// in which arrays and objects are true even when empty.
#include "common/json_truth.h"

#include <gtest/gtest.h>

namespace {

using qf::Json;

TEST(JsonTruth, PythonTruthAndTheContainersTrueVariant)
{
    const struct {
        Json value;
        bool truth;
        bool containers_true;
    } cases[] = {
        {nullptr, false, false},
        {false, false, false},
        {true, true, true},
        {0, false, false},
        {std::uint64_t{18446744073709551615ULL}, true, true},
        {-1, true, true},
        {0.0, false, false},
        {-0.0, false, false},
        {0.5, true, true},
        {"", false, false},
        {"false", true, true},
        {"0", true, true},
        {Json::array(), false, true},
        {Json::object(), false, true},
        {Json::array({0}), true, true},
        {Json{{"k", false}}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qf::json_truth(c.value), c.truth) << qf::json_dumps(c.value);
        EXPECT_EQ(qf::json_truth_containers_true(c.value), c.containers_true) << qf::json_dumps(c.value);
    }
}

}  // namespace
