// LZW for GIF image data, with pixels that may take either of two values.
#include "formats/gif_lzw.h"

#include <algorithm>

namespace {

// FrozenCodes: how many codes go out on a full table before it is cleared: a full table
// matches long strings for a while before the picture has moved on from what filled it (200
// beside 400: 0.2 % to 2 % smaller on photographs and clips without dither, within 0.2 % with it).
enum { MaxCode = 4095, NoCode = 0, LookAhead = 16, Branches = 64, FrozenCodes = 200 };

// Codes packed from the lowest bit up into sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t> *out) : out_(out) {}
    void Put(uint32_t code, int bits) {
        pending_ |= (uint64_t)code << pendingBits_;
        for (pendingBits_ += bits; pendingBits_ >= 8; pendingBits_ -= 8, pending_ >>= 8) Byte((uint8_t)pending_);
    }
    void Finish() {
        if (pendingBits_ > 0) Byte((uint8_t)pending_);
        if (block_ > 0) Flush();
        out_->push_back(0);
    }

private:
    void Byte(uint8_t b) {
        buffer_[block_++] = b;
        if (block_ == 255) Flush();
    }
    void Flush() {
        out_->push_back((uint8_t)block_);
        out_->insert(out_->end(), buffer_, buffer_ + block_);
        block_ = 0;
    }
    std::vector<uint8_t> *out_;
    uint64_t pending_ = 0;
    int pendingBits_ = 0;
    uint8_t buffer_[255];
    int block_ = 0;
};

// The string table: the code of prefix + symbol, NoCode where there is none (no string ever
// gets code 0, which is a single symbol). Only the slots filled since the last clear are reset.
class StringTable {
public:
    StringTable() : next_((size_t)(MaxCode + 1) << 8, NoCode) { filled_.reserve(MaxCode + 1); }
    uint16_t Find(uint32_t prefix, uint32_t symbol) const { return next_[prefix << 8 | symbol]; }
    void Add(uint32_t prefix, uint32_t symbol, uint16_t code) {
        next_[prefix << 8 | symbol] = code;
        filled_.push_back(prefix << 8 | symbol);
    }
    void Clear() {
        for (uint32_t slot : filled_) next_[slot] = NoCode;
        filled_.clear();
    }

private:
    std::vector<uint16_t> next_;
    std::vector<uint32_t> filled_;
};

// What the look-ahead over a string's continuations reads, and how many forks it has taken.
struct LookAheadState {
    const StringTable *table;
    const uint8_t *pixels, *choice;
    uint32_t alternative;
    size_t count, branches;
};

// How many pixels from i on the string of code can go on matching (n matched so far, at most
// LookAhead), each pixel that has a choice taking whichever value matches further. Past
// Branches forks it follows the alternative where that matches, which keeps the search
// linear on pictures whose table holds every mix of two values.
size_t Deepest(LookAheadState *s, uint32_t code, size_t i, size_t n) {
    for (; n < LookAhead && i < s->count; ++n, ++i) {
        const uint16_t other = s->choice[i] ? s->table->Find(code, s->alternative) : (uint16_t)NoCode;
        if (other && s->branches < Branches && s->pixels[i] != s->alternative) {
            if (const uint16_t own = s->table->Find(code, s->pixels[i])) {
                ++s->branches;
                const size_t viaOther = Deepest(s, other, i + 1, n + 1);
                return viaOther >= LookAhead ? viaOther : std::max(viaOther, Deepest(s, own, i + 1, n + 1));
            }
        }
        code = other ? other : s->table->Find(code, s->pixels[i]);
        if (!code) break;
    }
    return n;
}

}  // namespace

bool GifLzwEncode(const uint8_t *pixels, const uint8_t *choice, uint8_t alternative, size_t count, int minCodeSize,
                  size_t limit, std::vector<uint8_t> *out) {
    const size_t start = out->size();
    out->push_back((uint8_t)minCodeSize);
    CodeWriter writer(out);
    static thread_local StringTable table;  // 2 MB: one per thread, emptied for each frame
    table.Clear();
    const uint32_t clearCode = 1u << minCodeSize, endCode = clearCode + 1;
    uint32_t runningCode = endCode + 1;
    int bits = minCodeSize + 1;
    uint32_t widthLimit = 1u << bits;
    // As giflib does: the code width grows after a code is written once the next free code
    // no longer fits.
    const auto put = [&](uint32_t code) {
        writer.Put(code, bits);
        if (runningCode >= widthLimit && code <= MaxCode) widthLimit = 1u << ++bits;
    };
    put(clearCode);
    if (count > 0) {
        uint32_t current = choice && choice[0] ? alternative : pixels[0];
        int frozen = 0;  // codes written since the table filled
        LookAheadState state{&table, pixels, choice, alternative, count, 0};
        const auto reach = [&](uint32_t code, size_t i) {
            state.branches = 0;
            return Deepest(&state, code, i, 0);
        };
        for (size_t i = 1; i < count; ++i) {
            uint32_t symbol = pixels[i];
            uint16_t found = table.Find(current, symbol);
            if (choice && choice[i]) {
                // Either value shows the same: the one whose string reaches further, the
                // alternative where both reach as far.
                const uint16_t other = table.Find(current, alternative);
                if (found && other) {
                    if (reach(other, i + 1) >= reach(found, i + 1)) found = other, symbol = alternative;
                } else if (other || !found) {
                    found = other;
                    if (other || reach(alternative, i + 1) >= reach(symbol, i + 1)) symbol = alternative;
                }
            }
            if (found) {
                current = found;
                continue;
            }
            if (out->size() - start > limit) return false;
            put(current);
            const uint32_t prefix = current;
            current = symbol;
            if (runningCode >= MaxCode && frozen < FrozenCodes) {
                ++frozen;
            } else if (runningCode >= MaxCode) {
                frozen = 0;
                put(clearCode);
                runningCode = endCode + 1;
                bits = minCodeSize + 1;
                widthLimit = 1u << bits;
                table.Clear();
            } else {
                table.Add(prefix, symbol, (uint16_t)runningCode++);
            }
        }
        put(current);
    }
    put(endCode);
    writer.Finish();
    return out->size() - start <= limit;
}
