// nlohmann's own reader as the reference for the program's JSON reader: both
// must take the same texts and give the same values (same number kinds, same
// member order), except that the program's reader also refuses nesting
// deeper than its bound.
#pragma once

#include "common/errors.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qf_test {

// Same value, same kinds of numbers, same member order. A whole number
// written back reads as unsigned when not negative, so a round trip may turn
// a signed zero ("-0") into an unsigned one: `integer_kinds_apart` false
// lets the two integer kinds count as one.
inline void expect_identical(const qf::Json& a, const qf::Json& b, const std::string& where,
                             bool integer_kinds_apart = true)
{
    if (!integer_kinds_apart && a.is_number_integer() && b.is_number_integer()) {
        EXPECT_EQ(a, b) << where;
        return;
    }
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        auto ib = b.begin();
        for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
            ASSERT_EQ(ia.key(), ib.key()) << where;
            expect_identical(ia.value(), ib.value(), where + "/" + ia.key(), integer_kinds_apart);
        }
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (size_t i = 0; i < a.size(); ++i) {
            expect_identical(a[i], b[i], where + "[" + std::to_string(i) + "]", integer_kinds_apart);
        }
    } else if (a.is_number_float()) {
        // Bit-for-bit the same double (NaN never occurs in JSON text).
        EXPECT_EQ(a.get<double>(), b.get<double>()) << where;
        EXPECT_EQ(std::signbit(a.get<double>()), std::signbit(b.get<double>())) << where;
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

// Reads `text` with both readers and checks they agree. Returns whether the
// program's reader took it. nlohmann's reader stops at a NUL byte as if the
// text ended there; the program's reader refuses any text holding one (JSON
// has no raw NUL anywhere).
inline bool expect_same_as_nlohmann(const std::string& text)
{
    if (text.find('\0') != std::string::npos) {
        EXPECT_THROW(qf::json_loads(text), qf::JSONDecodeError) << "accepted a NUL byte: " << text.substr(0, 200);
        return false;
    }
    qf::Json expected;
    bool reference_took = true;
    try {
        expected = qf::Json::parse(text);
    } catch (const nlohmann::json::exception&) {
        reference_took = false;
    }
    qf::Json got;
    try {
        got = qf::json_loads(text);
    } catch (const qf::JSONDecodeError& e) {
        const bool too_deep = e.message().rfind("Nesting deeper than", 0) == 0;
        EXPECT_TRUE(!reference_took || too_deep) << "refused (" << e.message() << "): " << text.substr(0, 200);
        return false;
    }
    EXPECT_TRUE(reference_took) << "accepted: " << text.substr(0, 200);
    if (reference_took) expect_identical(got, expected, text.substr(0, 200));
    return true;
}

}  // namespace qf_test
