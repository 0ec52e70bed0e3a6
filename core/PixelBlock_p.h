#pragma once

// Blocks of memory that the level images of one MAT read share, and the pool that keeps freed
// blocks for the next read. Not part of the core's interface.

#include <QImage>
#include <QList>
#include <QtGlobal>

#include <atomic>
#include <utility>

namespace ProcsInternal {

// One allocation holding the pixels of many level images. Each image over it holds a reference;
// the block goes back to the pool (or is freed) when the last reference is gone.
class PixelBlock
{
public:
    // A block of at least `size` bytes holding one reference, or null when it cannot be
    // allocated. A pooled block is reused when one fits, so its pages are already mapped.
    static PixelBlock *take(qint64 size);
    // Matches QImageCleanupFunction, so that an image can hold a reference.
    static void release(void *block);
    void retain() { m_refs.fetch_add(1, std::memory_order_relaxed); }

    char *data();
    qint64 capacity() const { return m_capacity; }

private:
    explicit PixelBlock(qint64 capacity)
        : m_capacity(capacity)
    { }
    friend class PixelBlockPool;

    std::atomic<int> m_refs {1};
    qint64 m_capacity;
};

// Holds one reference to a block, or none.
class PixelBlockRef
{
public:
    PixelBlockRef() = default;
    // Takes over the reference that PixelBlock::take gave.
    explicit PixelBlockRef(PixelBlock *block)
        : m_block(block)
    { }
    PixelBlockRef(const PixelBlockRef &other)
        : m_block(other.m_block)
    {
        if (m_block)
            m_block->retain();
    }
    PixelBlockRef(PixelBlockRef &&other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    { }
    PixelBlockRef &operator=(PixelBlockRef other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~PixelBlockRef()
    {
        if (m_block)
            PixelBlock::release(m_block);
    }
    PixelBlock *get() const { return m_block; }
    explicit operator bool() const { return m_block != nullptr; }
    PixelBlock *operator->() const { return m_block; }

private:
    PixelBlock *m_block = nullptr;
};

// An 8-bit image of width x height over the block's bytes from `offset`, rows of exactly `width`
// bytes, holding a reference to the block. Writing into it changes only its own bytes: a copy
// of the image gets pixels of its own on its first write (Qt's copy on write). Only for widths
// that QImage keeps unpadded (multiples of 4) and offsets aligned to 4; null when Qt cannot
// make the image.
QImage imageOverBlock(const PixelBlockRef &block, qint64 offset, int width, int height,
                      const QList<QRgb> &colorTable);

} // namespace ProcsInternal
