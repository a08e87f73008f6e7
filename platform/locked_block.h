/* locked_block.h - a block locked for as long as its guard lives.
 *
 * LockedBlock(block) locks block and unlocks it when the guard ends; data() is null (and the
 * guard tests false) for a null block or a failed lock. LockedBlock::Fresh(block) guards a
 * block just made, which the guard also owns: it is freed when the guard ends, unless Keep()
 * hands it on (unlocked) first. Fresh(null) is a guard that holds nothing, so an allocation
 * and its lock are checked once. Guards are neither copied nor moved.
 */
#ifndef VORTICA_LOCKED_BLOCK_H
#define VORTICA_LOCKED_BLOCK_H

#include "platform/platform.h"

class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block) : LockedBlock(block, false) {}
    static LockedBlock Fresh(HGLOBAL block) { return LockedBlock(block, true); }
    ~LockedBlock() {
        if (data_) GlobalUnlock(block_);
        if (owned_ && block_) GlobalFree(block_);
    }
    LockedBlock(const LockedBlock &) = delete;
    LockedBlock &operator=(const LockedBlock &) = delete;

    void *data() const { return data_; }
    template <class T>
    T *as() const { return static_cast<T *>(data_); }
    explicit operator bool() const { return data_ != nullptr; }
    HGLOBAL block() const { return block_; }

    // The block, unlocked and no longer the guard's.
    HGLOBAL Keep() {
        if (data_) GlobalUnlock(block_);
        data_ = nullptr;
        owned_ = false;
        return block_;
    }

private:
    LockedBlock(HGLOBAL block, bool owned) : block_(block), data_(block ? GlobalLock(block) : nullptr), owned_(owned) {}

    HGLOBAL block_;
    void *data_;
    bool owned_;
};

#endif /* VORTICA_LOCKED_BLOCK_H */
