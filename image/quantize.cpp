// The adaptive palette: the exact colours when few enough, else an octree over all frames.
#include "image/quantize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "image/pixel_rows.h"
#include "platform/locked_block.h"
#include "platform/workers.h"

int QuantizePlainReduction = 0;
int QuantizeInOrder = 0;

namespace {

enum : uint32_t { NodesPerBlock = 1536, NodeLimit = 266817, DistinctListSize = 256, DistinctHashSize = 1024 };

struct ColourNode {
    double pixels;
    double sumRed, sumGreen, sumBlue;
    double error;
    // Of the node and everything below it: the least error and the nodes holding pixels,
    // so that a pass can skip a subtree in which it prunes nothing.
    double leastError;
    uint32_t coloured;
    uint32_t paletteIndex;
    uint8_t id;
    uint8_t level;
    uint8_t childMask;
    ColourNode *parent;
    ColourNode *children[8];
};

// A pool block: its own handle, the next block in the chain and the nodes, kept locked
// for the whole call so that node pointers stay valid.
struct NodeBlock {
    HGLOBAL handle;
    NodeBlock *next;
    ColourNode nodes[NodesPerBlock];
};

struct ColourTree {
    ColourNode *root;
    uint32_t depth;
    uint32_t colours;
    RgbTriple *palette;
    double pruningThreshold, nextThreshold;
    uint32_t nodes;
    NodeBlock *blocks;     // newest first
    uint32_t usedInBlock;  // nodes taken from the newest block
};

ColourNode *NewNode(ColourTree *tree, uint32_t level, uint32_t id, ColourNode *parent) {
    if (!tree->blocks || tree->usedInBlock == NodesPerBlock) {
        HGLOBAL handle = GlobalAlloc(GHND, sizeof(NodeBlock));
        if (!handle) return nullptr;
        auto *block = static_cast<NodeBlock *>(GlobalLock(handle));
        if (!block) {
            GlobalFree(handle);
            return nullptr;
        }
        block->handle = handle;
        block->next = tree->blocks;
        tree->blocks = block;
        tree->usedInBlock = 0;
    }
    ColourNode *node = &tree->blocks->nodes[tree->usedInBlock++];
    node->level = (uint8_t)level;
    node->id = (uint8_t)id;
    node->parent = parent ? parent : node;
    ++tree->nodes;
    return node;
}

void FreeNodeBlocks(ColourTree *tree) {
    for (NodeBlock *block = tree->blocks; block;) {
        NodeBlock *next = block->next;
        HGLOBAL handle = block->handle;
        GlobalUnlock(handle);
        GlobalFree(handle);
        block = next;
    }
    tree->blocks = nullptr;
}

void PruneChild(ColourTree *tree, ColourNode *node) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) PruneChild(tree, node->children[i]);
    ColourNode *parent = node->parent;
    parent->childMask = (uint8_t)(parent->childMask & ~(1 << node->id));
    parent->pixels += node->pixels;
    parent->sumRed += node->sumRed;
    parent->sumGreen += node->sumGreen;
    parent->sumBlue += node->sumBlue;
    --tree->nodes;
}

void PruneLevel(ColourTree *tree, ColourNode *node) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) PruneLevel(tree, node->children[i]);
    if (node->level == tree->depth) PruneChild(tree, node);
}

void Reduce(ColourTree *tree, ColourNode *node) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) Reduce(tree, node->children[i]);
    if (node->error <= tree->pruningThreshold) {
        PruneChild(tree, node);
        return;
    }
    if (node->pixels > 0) ++tree->colours;
    if (node->error < tree->nextThreshold) tree->nextThreshold = node->error;
}

// The node's summary from its own values and its remaining children's summaries.
void Summarise(ColourNode *node) {
    double least = node->error;
    uint32_t coloured = node->pixels > 0 ? 1 : 0;
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) {
            const ColourNode *child = node->children[i];
            if (child->leastError < least) least = child->leastError;
            coloured += child->coloured;
        }
    node->leastError = least;
    node->coloured = coloured;
}

void SummariseAll(ColourNode *node) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) SummariseAll(node->children[i]);
    Summarise(node);
}

// Reduce, skipping every subtree whose least error is above the threshold: a full walk
// would prune nothing there, count its coloured nodes and lower the next threshold to its
// least error at most, which the summary gives. Pruning elsewhere runs in the same order as
// in the full walk, so every sum takes its terms in the same order.
void ReduceSummarised(ColourTree *tree, ColourNode *node) {
    if (node->leastError > tree->pruningThreshold) {
        tree->colours += node->coloured;
        if (node->leastError < tree->nextThreshold) tree->nextThreshold = node->leastError;
        return;
    }
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) ReduceSummarised(tree, node->children[i]);
    if (node->error <= tree->pruningThreshold) {
        PruneChild(tree, node);
        return;
    }
    if (node->pixels > 0) ++tree->colours;
    if (node->error < tree->nextThreshold) tree->nextThreshold = node->error;
    Summarise(node);
}

void Assign(ColourTree *tree, ColourNode *node) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) Assign(tree, node->children[i]);
    if (node->pixels == 0) return;
    RgbTriple &entry = tree->palette[tree->colours];
    entry.red = (uint8_t)((0.5 * node->pixels + node->sumRed) / node->pixels);
    entry.green = (uint8_t)((0.5 * node->pixels + node->sumGreen) / node->pixels);
    entry.blue = (uint8_t)((0.5 * node->pixels + node->sumBlue) / node->pixels);
    node->paletteIndex = tree->colours++;
}

// Child id of node (at level - 1), made when missing (a new leaf is a colour more); null
// when it cannot be made.
ColourNode *ChildOf(ColourTree *tree, ColourNode *node, uint32_t level, uint32_t id) {
    if (!node->children[id]) {
        ColourNode *child = NewNode(tree, level, id, node);
        if (!child) return nullptr;
        node->childMask = (uint8_t)(node->childMask | 1 << id);
        node->children[id] = child;
        if (level == tree->depth) ++tree->colours;
    }
    return node->children[id];
}

// One descent for a run of count pixels of one colour; false when a node cannot be made.
bool Classify(ColourTree *tree, int32_t red, int32_t green, int32_t blue, double count) {
    double midRed = 127.5, midGreen = 127.5, midBlue = 127.5, bisect = 128.0;
    ColourNode *node = tree->root;
    for (uint32_t level = 1; level <= tree->depth; ++level) {
        bisect = bisect * 0.5;
        const int b = 8 - (int)level;
        const uint32_t id = (uint32_t)((red >> b & 1) << 2 | (green >> b & 1) << 1 | (blue >> b & 1));
        midRed += (id & 4) ? bisect : -bisect;
        midGreen += (id & 2) ? bisect : -bisect;
        midBlue += (id & 1) ? bisect : -bisect;
        if (!(node = ChildOf(tree, node, level, id))) return false;
        const double dg = green - midGreen, dr = red - midRed, db = blue - midBlue;
        node->error += count * (dg * dg) + count * (dr * dr) + count * (db * db);
        tree->root->error += node->error;
    }
    node->pixels += count;
    node->sumRed += red * count;
    node->sumGreen += green * count;
    node->sumBlue += blue * count;
    return true;
}

bool ClassifyFrame(ColourTree *tree, const void *dib) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t width = header->biWidth, height = header->biHeight;
    const int32_t stride = DibStride(24, width);
    const uint8_t *pixels = DibPixels(dib);
    for (int32_t row = 0; row < height; ++row) {
        if (tree->nodes > NodeLimit) {
            PruneLevel(tree, tree->root);
            --tree->depth;
        }
        const uint8_t *p = pixels + (int64_t)row * stride;
        for (int32_t x = 0; x < width;) {
            int32_t end = x + 1;
            while (end < width && std::memcmp(p + 3 * end, p + 3 * x, 3) == 0) ++end;
            if (!Classify(tree, p[3 * x + 2], p[3 * x + 1], p[3 * x], (double)(end - x))) return false;
            x = end;
        }
    }
    return true;
}

// The distinct colours in order of first appearance, up to 256; afterwards only a count.
struct DistinctColours {
    uint64_t counter;  // wide, so that no number of pixels can wrap it back below the request
    uint32_t colours[DistinctListSize];
    uint32_t slots[DistinctHashSize];  // colour + 1, 0 when empty
};

void ScanDistinct(DistinctColours *distinct, const void *dib) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t width = header->biWidth, height = header->biHeight;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (distinct->counter >= DistinctListSize) {
                // Once the list is full every further pixel only counts.
                distinct->counter += (uint64_t)(height - y) * width - x;
                return;
            }
            const uint32_t colour = (uint32_t)GetDibPixel(dib, x, y) & 0xFFFFFF;
            uint32_t slot = (colour * 2654435761u) >> 22;
            while (distinct->slots[slot] && distinct->slots[slot] != colour + 1) slot = (slot + 1) % DistinctHashSize;
            if (distinct->slots[slot]) continue;
            distinct->slots[slot] = colour + 1;
            distinct->colours[distinct->counter++] = colour;
        }
}

// Every frame's own first colours, taken side by side and joined in frame order, give the
// list and counter ScanDistinct gives frame after frame: a colour first appears in the first
// frame holding it, at its first place there. Beyond 256 colours of its own a frame cannot
// matter: the 256th of all is then among them.
struct FrameFirsts {
    std::vector<std::pair<uint32_t, uint32_t>> colours;  // colour, place in the frame (top row first)
    uint64_t pixels = 0;
};

void JoinFirsts(DistinctColours *distinct, const FrameFirsts &frame) {
    if (distinct->counter >= DistinctListSize) {
        distinct->counter += frame.pixels;
        return;
    }
    for (const auto &first : frame.colours) {
        const uint32_t colour = first.first;
        uint32_t slot = (colour * 2654435761u) >> 22;
        while (distinct->slots[slot] && distinct->slots[slot] != colour + 1) slot = (slot + 1) % DistinctHashSize;
        if (distinct->slots[slot]) continue;
        distinct->slots[slot] = colour + 1;
        distinct->colours[distinct->counter++] = colour;
        // The scan counts every pixel after the one that filled the list.
        if (distinct->counter == DistinctListSize) {
            distinct->counter += frame.pixels - first.second - 1;
            return;
        }
    }
}

// What the octree's classification adds up for the pixels of one leaf cell: exact integers,
// whatever order the pixels come in.
struct CellSums {
    uint32_t key;        // the leaf's path: three bits (red, green, blue) per level, top level first
    uint64_t pixels;
    uint64_t sum[3];     // red, green, blue
    uint64_t squares[3];
};

// The leaf cells one worker has met: slotOf[key] is the cell's place in cells plus one.
struct CellHistogram {
    std::vector<uint32_t> slotOf;
    std::vector<CellSums> cells;
};

// Bits of a channel value in a leaf key at the given depth: bit 8 - level at the place of
// that level, shifted by channel (2 red, 1 green, 0 blue).
struct KeyParts {
    uint32_t part[3][256];
    KeyParts(uint32_t depth) {
        for (int channel = 0; channel < 3; ++channel)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t key = 0;
                for (uint32_t level = 1; level <= depth; ++level)
                    key |= (v >> (8 - level) & 1) << (3 * (depth - level) + 2 - channel);
                part[channel][v] = key;
            }
    }
};

inline void AddRun(CellHistogram *histogram, const KeyParts &parts, uint32_t red, uint32_t green, uint32_t blue,
                   uint64_t count) {
    const uint32_t key = parts.part[0][red] | parts.part[1][green] | parts.part[2][blue];
    uint32_t &slot = histogram->slotOf[key];
    if (!slot) {
        histogram->cells.push_back(CellSums{key, 0, {0, 0, 0}, {0, 0, 0}});
        slot = (uint32_t)histogram->cells.size();
    }
    CellSums &cell = histogram->cells[slot - 1];
    cell.pixels += count;
    cell.sum[0] += red * count;
    cell.sum[1] += green * count;
    cell.sum[2] += blue * count;
    cell.squares[0] += red * red * count;
    cell.squares[1] += green * green * count;
    cell.squares[2] += blue * blue * count;
}

// One frame into a worker's histogram, and its first colours. Runs of one colour in a row
// are taken at once; only a change of colour asks the frame's table of colours met.
struct FrameScanner {
    enum : uint32_t { SlotBits = 11, Slots = 1u << SlotBits, Empty = 0xFFFFFFFFu };
    CellHistogram histogram;
    uint32_t seen[Slots];

    bool Scan(const void *dib, const KeyParts &parts, bool wantFirsts, FrameFirsts *firsts) {
        const BITMAPINFOHEADER *header = DibHeader(dib);
        if (header->biBitCount != 24) return false;
        const int32_t width = header->biWidth, height = header->biHeight;
        firsts->pixels = (uint64_t)width * (uint64_t)height;
        std::fill(seen, seen + Slots, (uint32_t)Empty);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *p = PictureRow(dib, y);
            for (int32_t x = 0; x < width;) {
                const uint32_t colour = ReadColour24(p + 3 * x);
                int32_t end = x + 1;
                while (end < width && ReadColour24(p + 3 * end) == colour) ++end;
                AddRun(&histogram, parts, colour & 0xFF, colour >> 8 & 0xFF, colour >> 16, (uint64_t)(end - x));
                if (wantFirsts) wantFirsts = Note(colour, (uint32_t)y * (uint32_t)width + (uint32_t)x, firsts);
                x = end;
            }
        }
        return true;
    }
    // Records a colour new to the frame; false once the frame has more than the list holds.
    bool Note(uint32_t colour, uint32_t place, FrameFirsts *firsts) {
        uint32_t slot = (colour * 2654435761u) >> (32 - SlotBits);
        while (seen[slot] != Empty && seen[slot] != colour) slot = (slot + 1) & (Slots - 1);
        if (seen[slot] == Empty) {
            seen[slot] = colour;
            firsts->colours.emplace_back(colour, place);
        }
        return firsts->colours.size() <= DistinctListSize;
    }
};

uint64_t MostNodes(uint32_t depth) {
    uint64_t nodes = 0;
    for (uint32_t level = 0, width = 1; level <= depth; ++level, width *= 8) nodes += width;
    return nodes;
}

// Classification adds up whole numbers (counts, sums) and multiples of 1/4 (errors), exact in
// doubles below 2^53 and 2^51; this many pixels keep every sum of the tree below both.
const uint64_t ExactPixelLimit = (uint64_t)1 << 32;

// The node's error about its centre (twice the centre: centre2, per channel) from the sums
// below it, in quarters: sum over channels of (2 v - centre2)^2.
int64_t QuarterError(const CellSums &sums, const int64_t centre2[3]) {
    int64_t quarters = 0;
    for (int c = 0; c < 3; ++c)
        quarters += 4 * (int64_t)sums.squares[c] - 4 * centre2[c] * (int64_t)sums.sum[c] +
                    (int64_t)sums.pixels * centre2[c] * centre2[c];
    return quarters;
}

// Below node (at level), the errors and pixel sums the classification would have made, from
// the leaf sums (leaf paletteIndex: the cell's index in cells until Assign). Returns the
// node's sums; errors adds up every error set, largest keeps the largest.
CellSums SettleErrors(ColourTree *tree, ColourNode *node, uint32_t level, const int64_t centre2[3],
                      const std::vector<CellSums> &cells, double *errors, double *largest) {
    CellSums total{0, 0, {0, 0, 0}, {0, 0, 0}};
    if (level == tree->depth) {
        total = cells[node->paletteIndex];
    } else {
        const int64_t step = 256 >> (level + 1);
        for (int i = 0; i < 8; ++i) {
            if (!(node->childMask & (1 << i))) continue;
            const int64_t centre[3] = {centre2[0] + (i & 4 ? step : -step), centre2[1] + (i & 2 ? step : -step),
                                       centre2[2] + (i & 1 ? step : -step)};
            const CellSums child = SettleErrors(tree, node->children[i], level + 1, centre, cells, errors, largest);
            total.pixels += child.pixels;
            for (int c = 0; c < 3; ++c) {
                total.sum[c] += child.sum[c];
                total.squares[c] += child.squares[c];
            }
        }
    }
    if (level > 0) {
        node->error = 0.25 * (double)QuarterError(total, centre2);
        *errors += node->error;
        if (node->error > *largest) *largest = node->error;
    }
    return total;
}

// The tree of the joined histogram, as classification in order makes it, or false when a node
// cannot be made. The root's error differs: in order it is a running total of its nodes'
// errors along every descent, and serves only as a bound above every other node's error
// (the first guess at the next threshold); *bounded tells whether that holds here.
bool TreeFromCells(ColourTree *tree, const std::vector<CellSums> &cells, bool *bounded) {
    for (size_t index = 0; index < cells.size(); ++index) {
        const CellSums &cell = cells[index];
        ColourNode *node = tree->root;
        for (uint32_t level = 1; level <= tree->depth; ++level) {
            const uint32_t id = cell.key >> 3 * (tree->depth - level) & 7;
            if (!(node = ChildOf(tree, node, level, id))) return false;
        }
        node->pixels = (double)cell.pixels;
        node->sumRed = (double)cell.sum[0];
        node->sumGreen = (double)cell.sum[1];
        node->sumBlue = (double)cell.sum[2];
        node->paletteIndex = (uint32_t)index;
    }
    double errors = 0, largest = 0;
    const int64_t centre2[3] = {255, 255, 255};
    SettleErrors(tree, tree->root, 0, centre2, cells, &errors, &largest);
    // In order the root's total holds every node's last error among its terms, each exact,
    // and loses at most a relative 2^-40 to rounding at this many pixels: below 2^-16 of the
    // sum, less 1, it stays above every error as long as this does.
    tree->root->error = errors;
    *bounded = errors * (1.0 - 1.0 / 65536) - 1 > largest;
    return true;
}

// The classification of every frame the way it runs in order; false when a node cannot be
// made or a frame cannot be read or is not 24-bit.
bool ClassifyInOrder(ColourTree *tree, DistinctColours *distinct, const FrameList *frames, bool scan) {
    bool ok = true;
    for (int32_t i = 0; ok && i < frames->count; ++i) {
        FrameRecord record;
        if (!ReadFrameRecord(frames, i, &record)) return false;
        const LockedBlock dib(record.image);
        // Classification reads three bytes per pixel; any other depth would be misread.
        ok = dib && DibHeader(dib.data())->biBitCount == 24;
        if (ok) {
            if (scan) ScanDistinct(distinct, dib.data());
            ok = ClassifyFrame(tree, dib.data());
        }
    }
    return ok;
}

// Why a classification or scan failed: a frame of another depth than 24 bits, else memory.
Result WhyUnread(const FrameList *frames) {
    for (int32_t i = 0; i < frames->count; ++i) {
        FrameRecord record;
        if (!ReadFrameRecord(frames, i, &record)) continue;
        const LockedBlock dib(record.image);
        if (dib && DibHeader(dib.data())->biBitCount != 24) return Result::BadInput;
    }
    return Result::OutOfMemory;
}

// Every frame side by side: the distinct colours joined in frame order into distinct, and
// the leaf sums of all frames into *cells. False when a frame cannot be read, is not 24-bit
// or memory runs out.
bool ScanSideBySide(DistinctColours *distinct, const FrameList *frames, uint32_t depth, std::vector<CellSums> *cells,
                    uint64_t *pixels) {
    const KeyParts parts(depth);
    const size_t keys = (size_t)1 << 3 * depth;
    // One count for the scanners and the run, whatever a host sets meanwhile.
    const int32_t workers = WorkerCount();
    std::vector<std::unique_ptr<FrameScanner>> scanners((size_t)workers);
    std::vector<FrameFirsts> firsts((size_t)frames->count);
    bool ok = true;
    const auto scanFrame = [&](int32_t i, int32_t worker) -> int32_t {
        try {
            std::unique_ptr<FrameScanner> &scanner = scanners[(size_t)worker];
            if (!scanner) {
                scanner.reset(new FrameScanner);
                scanner->histogram.slotOf.assign(keys, 0);
            }
            FrameRecord record;
            if (!ReadFrameRecord(frames, i, &record)) return 0;
            const LockedBlock dib(record.image);
            return dib && scanner->Scan(dib.data(), parts, true, &firsts[(size_t)i]) ? 1 : 0;
        } catch (const std::bad_alloc &) {
            return 0;
        }
    };
    const auto joinFrame = [&](int32_t i, int32_t) {
        JoinFirsts(distinct, firsts[(size_t)i]);
        std::vector<std::pair<uint32_t, uint32_t>>().swap(firsts[(size_t)i].colours);
    };
    ok = RunItems(workers, frames->count, scanFrame, joinFrame) != 0;
    // The workers' cells joined: sums of whole numbers, the same in any order.
    try {
        CellHistogram joined;
        if (ok) joined.slotOf.assign(keys, 0);
        *pixels = 0;
        for (std::unique_ptr<FrameScanner> &scanner : scanners) {
            if (!scanner || !ok) continue;
            for (const CellSums &cell : scanner->histogram.cells) {
                uint32_t &slot = joined.slotOf[cell.key];
                if (!slot) {
                    joined.cells.push_back(cell);
                    slot = (uint32_t)joined.cells.size();
                } else {
                    CellSums &into = joined.cells[slot - 1];
                    into.pixels += cell.pixels;
                    for (int c = 0; c < 3; ++c) {
                        into.sum[c] += cell.sum[c];
                        into.squares[c] += cell.squares[c];
                    }
                }
                *pixels += cell.pixels;
            }
            scanner.reset();
        }
        if (ok) cells->swap(joined.cells);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    return ok;
}

}  // namespace

Result QuantizeFrames(uint32_t *count, RgbTriple *palette, const FrameList *frames) {
    std::memset(palette, 0, sizeof(RgbPalette));
    const uint32_t requested = *count;
    const uint32_t n = requested == 0 || requested > 256 ? 256 : requested;
    uint32_t d = 1;
    for (uint32_t copy = n; copy; copy >>= 2) ++d;
    uint32_t depth = d - 1;
    if (depth < 2) depth = 2;
    if (depth > 8) depth = 8;

    ColourTree tree;
    std::memset(&tree, 0, sizeof tree);
    tree.depth = depth;
    tree.palette = palette;
    tree.root = NewNode(&tree, 0, 0, nullptr);
    if (!tree.root) return Result::OutOfMemory;

    DistinctColours distinct;
    std::memset(&distinct, 0, sizeof distinct);
    bool ok = true, classified = false;
    std::vector<CellSums> cells;
    uint64_t pixels = 0;
    if (QuantizeInOrder) {
        ok = ClassifyInOrder(&tree, &distinct, frames, true);
        classified = true;
    } else {
        ok = ScanSideBySide(&distinct, frames, depth, &cells, &pixels);
    }
    const bool exact = ok && distinct.counter <= requested && distinct.counter <= DistinctListSize;
    if (ok && !exact && !classified) {
        // The tree from the sums where they give the very tree of the classification in order:
        // no pruning on the way (the node limit out of reach) and every sum exact.
        bool bounded = false;
        if (MostNodes(depth) <= NodeLimit && pixels <= ExactPixelLimit) {
            ok = TreeFromCells(&tree, cells, &bounded);
            classified = bounded;
        }
        if (ok && !classified) {
            FreeNodeBlocks(&tree);
            std::memset(&tree, 0, sizeof tree);
            tree.depth = depth;
            tree.palette = palette;
            ok = (tree.root = NewNode(&tree, 0, 0, nullptr)) != nullptr && ClassifyInOrder(&tree, &distinct, frames, false);
        }
    }
    std::vector<CellSums>().swap(cells);

    // A request above 256 must not take the exact path past the 256 colours the list holds.
    if (exact) {
        for (uint32_t i = 0; i < distinct.counter; ++i) {
            const uint32_t c = distinct.colours[i];
            palette[i] = RgbTriple{(uint8_t)(c & 0xFF), (uint8_t)(c >> 8 & 0xFF), (uint8_t)(c >> 16)};
        }
        *count = (uint32_t)distinct.counter;
    } else if (ok) {
        tree.nextThreshold = 0;
        if (!QuantizePlainReduction) SummariseAll(tree.root);
        while (tree.colours > n) {
            tree.pruningThreshold = tree.nextThreshold;
            tree.nextThreshold = tree.root->error - 1;
            tree.colours = 0;
            if (QuantizePlainReduction)
                Reduce(&tree, tree.root);
            else
                ReduceSummarised(&tree, tree.root);
        }
        std::memset(palette, 0, sizeof(RgbPalette));
        tree.colours = 0;
        Assign(&tree, tree.root);
        *count = tree.colours;
    }
    FreeNodeBlocks(&tree);
    return ok ? Result::Ok : WhyUnread(frames);
}
