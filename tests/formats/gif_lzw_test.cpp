// The GIF LZW encoder, read back by a decoder written from the format's rules: every pixel
// comes back as its value, or as the alternative where it may take either; code widths, clear
// codes and a full table that goes on serving agree with what a decoder expects.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/gif_lzw.h"

namespace {

// The pixels of GIF image data (the minimum code size byte, sub-blocks, the empty block);
// false where the data breaks the format.
bool Decode(const std::vector<uint8_t> &data, std::vector<uint8_t> *pixels) {
    if (data.empty()) return false;
    const int minCodeSize = data[0];
    std::vector<uint8_t> bytes;
    size_t at = 1;
    for (;;) {
        if (at >= data.size()) return false;
        const size_t length = data[at++];
        if (length == 0) break;
        if (at + length > data.size()) return false;
        bytes.insert(bytes.end(), data.begin() + (ptrdiff_t)at, data.begin() + (ptrdiff_t)(at + length));
        at += length;
    }
    if (at != data.size()) return false;
    const uint32_t clearCode = 1u << minCodeSize, endCode = clearCode + 1;
    std::vector<std::vector<uint8_t>> strings;
    uint32_t next = 0;
    int bits = 0;
    const auto reset = [&] {
        strings.assign(endCode + 1, {});
        for (uint32_t i = 0; i < clearCode; ++i) strings[i] = {(uint8_t)i};
        next = endCode + 1;
        bits = minCodeSize + 1;
    };
    reset();
    int32_t previous = -1;
    size_t bit = 0;
    for (;;) {
        if (bit + (size_t)bits > bytes.size() * 8) return false;  // no end code
        uint32_t code = 0;
        for (int b = 0; b < bits; ++b, ++bit) code |= (uint32_t)(bytes[bit / 8] >> (bit % 8) & 1) << b;
        if (code == clearCode) {
            reset();
            previous = -1;
            continue;
        }
        if (code == endCode) return true;
        std::vector<uint8_t> string;
        if (code < next && !strings[code].empty()) {
            string = strings[code];
        } else if (code == next && previous >= 0) {
            string = strings[(size_t)previous];
            string.push_back(string[0]);
        } else {
            return false;
        }
        if (previous >= 0 && next < 4096) {
            std::vector<uint8_t> added = strings[(size_t)previous];
            added.push_back(string[0]);
            strings.push_back(added);
            if (++next == (1u << bits) && bits < 12) ++bits;
        }
        pixels->insert(pixels->end(), string.begin(), string.end());
        previous = (int32_t)code;
    }
}

TEST(GifLzwTest, EncodedPixelsDecodeAsTheirValueOrTheAlternative) {
    struct Case {
        const char *name;
        int minCodeSize;
        size_t count;
        uint32_t values;   // pixels are below this
        uint32_t choices;  // a pixel may be the alternative with odds 1 in choices (0: none)
        uint32_t run;      // pixels come in runs of up to this length
    };
    const Case cases[] = {
        {"noise filling the table many times", 8, 200000, 256, 0, 1},
        {"noise, half of it either value", 8, 200000, 255, 2, 1},
        {"runs, most either value", 8, 150000, 200, 4, 40},
        {"two values, every pixel either or a third", 2, 60000, 2, 1, 3},
        {"one pixel", 2, 1, 4, 1, 1},
        {"nothing", 3, 0, 8, 0, 1},
    };
    std::mt19937 random(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t alternative = (uint8_t)((1u << c.minCodeSize) - 1);
        std::vector<uint8_t> pixels(c.count), choice(c.count);
        for (size_t i = 0; i < c.count;) {
            const uint8_t value = (uint8_t)(random() % c.values);
            const bool either = c.choices && random() % c.choices == 0;
            for (size_t n = 1 + random() % c.run; n > 0 && i < c.count; --n, ++i) {
                pixels[i] = value;
                choice[i] = either;
            }
        }
        std::vector<uint8_t> data{9, 9};  // the encoder appends
        ASSERT_TRUE(GifLzwEncode(pixels.data(), c.choices ? choice.data() : nullptr, alternative, c.count, c.minCodeSize,
                                 SIZE_MAX, &data));
        data.erase(data.begin(), data.begin() + 2);
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(Decode(data, &decoded));
        ASSERT_EQ(decoded.size(), c.count);
        size_t wrong = 0, alternatives = 0;
        for (size_t i = 0; i < c.count; ++i) {
            if (decoded[i] != pixels[i] && !(choice[i] && decoded[i] == alternative)) ++wrong;
            if (decoded[i] != pixels[i]) ++alternatives;
        }
        EXPECT_EQ(wrong, 0u);
        if (c.choices && c.count > 1000) {
            EXPECT_GT(alternatives, 0u) << "no pixel took the alternative";
        }
        // A limit below the size gives up; the size itself is enough.
        if (c.count > 1000) {
            std::vector<uint8_t> limited;
            EXPECT_FALSE(GifLzwEncode(pixels.data(), c.choices ? choice.data() : nullptr, alternative, c.count,
                                      c.minCodeSize, data.size() / 2, &limited));
            limited.clear();
            EXPECT_TRUE(GifLzwEncode(pixels.data(), c.choices ? choice.data() : nullptr, alternative, c.count,
                                     c.minCodeSize, data.size(), &limited));
            EXPECT_EQ(limited, data);
        }
    }
}

}  // namespace
