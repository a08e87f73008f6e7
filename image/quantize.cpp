// The adaptive palette: the exact colours when few enough, else an octree over all frames.
#include "image/quantize.h"

#include <cstring>

int QuantizePlainReduction = 0;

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
        if (!node->children[id]) {
            node->childMask = (uint8_t)(node->childMask | 1 << id);
            ColourNode *child = NewNode(tree, level, id, node);
            if (!child) return false;
            node->children[id] = child;
            if (level == tree->depth) ++tree->colours;
        }
        node = node->children[id];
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

}  // namespace

int32_t QuantizeFrames(uint32_t *count, RgbTriple *palette, const FrameList *frames) {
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
    if (!tree.root) return 0;

    DistinctColours distinct;
    std::memset(&distinct, 0, sizeof distinct);
    bool ok = true;
    for (int32_t i = 0; ok && i < frames->count; ++i) {
        FrameRecord record;
        const void *dib = nullptr;
        ok = ReadFrameRecord(frames, i, &record) && (dib = GlobalLock(record.image)) != nullptr;
        if (!ok) break;
        // Classification reads three bytes per pixel; any other depth would be misread.
        ok = DibHeader(dib)->biBitCount == 24;
        if (ok) {
            ScanDistinct(&distinct, dib);
            ok = ClassifyFrame(&tree, dib);
        }
        GlobalUnlock(record.image);
    }

    // A request above 256 must not take the exact path past the 256 colours the list holds.
    if (ok && distinct.counter <= requested && distinct.counter <= DistinctListSize) {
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
    return ok ? 1 : 0;
}
