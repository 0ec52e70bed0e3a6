// Shared pixel blocks and their pool: a MAT read takes one block for all its levels, and the
// block of the texture it replaces comes back here, so that the next read of a similar file
// reuses memory that is already mapped instead of faulting in fresh pages.

#include "PixelBlock_p.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace ProcsInternal {

namespace {

// The block's bookkeeping sits before its bytes, which start on a cache line.
constexpr std::size_t BlockAlignment = 64;
constexpr qint64 HeaderSize = 64;
static_assert(sizeof(PixelBlock) <= std::size_t(HeaderSize));

// Blocks larger than this are freed at once: a texture of that size is rare, and holding one
// back would keep a lot of memory from the rest of the system.
constexpr qint64 MaxPooledBlock = 64 * 1024 * 1024;
// What the pool holds at most while nothing uses it: room for the two largest blocks, as a read
// takes a block while the texture it replaces still holds the last one.
constexpr qint64 MaxPooledBytes = 128 * 1024 * 1024;
constexpr std::size_t MaxPooledCount = 8;

// Sizes are rounded up so that files of nearly the same size share blocks.
qint64 roundedCapacity(qint64 size)
{
    const qint64 step = size > 64 * 1024 ? 4096 : 64;
    return (std::max<qint64>(size, 1) + step - 1) / step * step;
}

void freeBlock(PixelBlock *block)
{
    block->~PixelBlock();
    ::operator delete(static_cast<void *>(block), std::align_val_t(BlockAlignment));
}

} // namespace

class PixelBlockPool
{
public:
    PixelBlock *take(qint64 size)
    {
        const std::lock_guard lock(m_mutex);
        // The smallest block that holds `size` without wasting much of itself.
        auto best = m_free.end();
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            const qint64 capacity = (*it)->capacity();
            if (capacity >= size && capacity - size <= size / 4 + 64 * 1024
                && (best == m_free.end() || capacity < (*best)->capacity()))
                best = it;
        }
        if (best == m_free.end())
            return nullptr;
        PixelBlock *block = *best;
        m_free.erase(best);
        m_bytes -= block->capacity();
        return block;
    }

    void put(PixelBlock *block)
    {
        std::vector<PixelBlock *> dropped;
        if (block->capacity() > MaxPooledBlock) {
            dropped.push_back(block);
        } else {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(block);
            m_bytes += block->capacity();
            // The oldest go first.
            while (m_free.size() > MaxPooledCount || m_bytes > MaxPooledBytes) {
                dropped.push_back(m_free.front());
                m_bytes -= m_free.front()->capacity();
                m_free.erase(m_free.begin());
            }
        }
        for (PixelBlock *old : dropped)
            freeBlock(old);
    }

    static PixelBlockPool &instance()
    {
        // Never destroyed: textures that outlive main (the core's shared ones) still give their
        // blocks back while the program ends.
        static PixelBlockPool *const pool = new PixelBlockPool;
        return *pool;
    }

private:
    std::mutex m_mutex;
    std::vector<PixelBlock *> m_free;
    qint64 m_bytes = 0;
};

PixelBlock *PixelBlock::take(qint64 size)
{
    if (size < 0)
        return nullptr;
    if (PixelBlock *pooled = PixelBlockPool::instance().take(size)) {
        pooled->m_refs.store(1, std::memory_order_relaxed);
        return pooled;
    }
    const qint64 capacity = roundedCapacity(size);
    if (capacity > qint64(PTRDIFF_MAX) - HeaderSize)
        return nullptr;
    void *memory = ::operator new(std::size_t(HeaderSize + capacity),
                                  std::align_val_t(BlockAlignment), std::nothrow);
    if (!memory)
        return nullptr;
    return new (memory) PixelBlock(capacity);
}

void PixelBlock::release(void *block)
{
    auto *self = static_cast<PixelBlock *>(block);
    if (self->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        PixelBlockPool::instance().put(self);
}

char *PixelBlock::data()
{
    return reinterpret_cast<char *>(this) + HeaderSize;
}

QImage imageOverBlock(const PixelBlockRef &block, qint64 offset, int width, int height,
                      const QList<QRgb> &colorTable)
{
    block->retain();
    QImage image;
    try {
        image = QImage(reinterpret_cast<uchar *>(block->data() + offset), width, height, width,
                       QImage::Format_Indexed8, PixelBlock::release, block.get());
    } catch (...) {
        PixelBlock::release(block.get());
        throw;
    }
    // Qt calls the cleanup only for an image it made.
    if (image.isNull()) {
        PixelBlock::release(block.get());
        return image;
    }
    image.setColorTable(colorTable);
    return image;
}

} // namespace ProcsInternal
