// Numbers read from text (the save file, --ads-sim) must read alike on every toolchain: the
// strtod path the browser build uses is held to the same answers as from_chars.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/number_text.h"

namespace {

struct Case {
    const char* text;
    bool ok;
    double value;  // when ok (NaN: any NaN)
};

const Case kCases[] = {
    {"0", true, 0},           {"42", true, 42},          {"-7", true, -7},
    {"2.5", true, 2.5},       {".5", true, 0.5},         {"5.", true, 5},
    {"1e3", true, 1000},      {"1E-2", true, 0.01},      {"-0.000001", true, -0.000001},
    {"2000000", true, 2e6},   {"inf", true, INFINITY},   {"-infinity", true, -INFINITY},
    {"nan", true, NAN},
    {"", false, 0},           {"-", false, 0},           {"+5", false, 0},
    {" 5", false, 0},         {"5 ", false, 0},          {"0x10", false, 0},
    {"1e", false, 0},         {"1.2.3", false, 0},       {"abc", false, 0},
    {"--5", false, 0},        {"1e999", false, 0},       {"-1e999", false, 0},
    {"1e-999", false, 0},     {"5\n", false, 0},         {"\t5", false, 0},
};

TEST(NumberText, BothReadersAgreeOnEveryCase) {
    for (const Case& c : kCases) {
        for (auto* reader : {&eng::read_double, &eng::read_double_strtod}) {
            const char* name = reader == &eng::read_double ? "read_double" : "read_double_strtod";
            double v = 123.0;
            const bool ok = (*reader)(c.text, v);
            EXPECT_EQ(ok, c.ok) << name << " \"" << c.text << "\"";
            if (!c.ok) {
                EXPECT_EQ(v, 123.0) << name << " changed the value for \"" << c.text << "\"";
            } else if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(v)) << name << " \"" << c.text << "\"";
            } else {
                EXPECT_EQ(v, c.value) << name << " \"" << c.text << "\"";
            }
        }
    }
}

TEST(NumberText, ReadsOnlyTheViewNotWhatFollowsIt) {
    const std::string text = "12345";
    double v = 0;
    ASSERT_TRUE(eng::read_double_strtod(std::string_view(text).substr(0, 2), v));
    EXPECT_EQ(v, 12);
    ASSERT_TRUE(eng::read_double(std::string_view(text).substr(0, 3), v));
    EXPECT_EQ(v, 123);
}

}  // namespace

namespace {

// The snprintf writer the browser build uses writes what the charconv one writes, digit for
// digit, over everyday values, the edges of the plain range and random doubles of every size.
TEST(NumberText, BothWritersWriteTheSame) {
    std::vector<double> values = {0.0, -0.0, 1, -1, 0.1, 0.2, 1.0 / 3, 2000000, 123456789, 0.0000001,
                                  0.00000012345, 1e-8, 1.5e-8, 1e20, 9.99e20, 1e21, 1.25e21, 1e22,
                                  123456789012345678.0, 5e-324, 1.7976931348623157e308, 2.5, 100, 1e15,
                                  4503599627370496.5, 9007199254740993.0, INFINITY, -INFINITY, 60.0 / 7};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 3000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)) * (i % 2 ? -1 : 1));
    for (int i = 0; i < 1000; ++i) values.push_back(double(rng() % 100000000) / 100);  // coin-like values
    for (double v : values) {
        const std::string a = eng::write_double(v), b = eng::write_double_snprintf(v);
        EXPECT_EQ(a, b) << "for " << a;
        double back = 0;
        ASSERT_TRUE(eng::read_double(b, back)) << b;
        EXPECT_EQ(back, v) << b << " reads back the same";
    }
    EXPECT_EQ(eng::write_double_snprintf(NAN), eng::write_double(NAN));
}

}  // namespace
