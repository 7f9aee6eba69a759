#pragma once

// Lists of item positions, one per key (a letter, a pair or triple of letters, three digits of a code),
// as the name search and the barcode search walk them: block-compressed, built in two passes, and the
// cursors that intersect them. They know nothing of items, only positions in catalog order.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace kassa::postings {

// Leaves new elements uninitialised: the postings arrays are filled completely by the second pass,
// and zeroing them first (hundreds of megabytes for a million items) cost as much as the fill. Large
// arrays are asked for in huge pages: a million items' postings took tens of thousands of page faults.
template <typename T> struct Uninitialised : std::allocator<T> {
    static constexpr size_t kHuge = size_t(2) << 20;

    template <typename U> struct rebind {
        using other = Uninitialised<U>;
    };
    template <typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kHuge)
            return std::allocator<T>::allocate(n);
        const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
        void *p = std::aligned_alloc(kHuge, rounded);
        if (!p)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE); // advice only: without it the pages are small
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n)
    {
        if (n * sizeof(T) < kHuge)
            std::allocator<T>::deallocate(p, n);
        else
            std::free(p);
    }
};

// One key's item positions, ascending (catalog order), block by block: positions are cut into blocks
// of 65536, and a block keeps only the low 16 bits of each, so an entry takes two bytes.
struct List {
    const uint16_t *lows = nullptr;
    const uint32_t *starts = nullptr; // block b is lows[starts[b * stride], starts[b * stride + 1])
    size_t stride = 0;
    uint32_t blocks = 0;

    [[nodiscard]] uint32_t begin(uint32_t block) const { return starts[block * stride]; }
    [[nodiscard]] uint32_t end(uint32_t block) const { return starts[block * stride + 1]; }

    [[nodiscard]] size_t size() const
    {
        size_t n = 0;
        for (uint32_t b = 0; b < blocks; ++b)
            n += end(b) - begin(b);
        return n;
    }

    // f(position) in ascending order until f answers false.
    template <typename F> void each(F f) const
    {
        for (uint32_t b = 0; b < blocks; ++b) {
            for (uint32_t p = begin(b), e = end(b); p < e; ++p) {
                if (!f((b << 16) | lows[p]))
                    return;
            }
        }
    }
};

// Every key's list in one array, with one table of where each (block, key) begins, built in two
// passes (count, then fill) without a container per key. The table is block-major: while the items
// of one block are counted and filled, only that block's row of the table is touched, and it stays
// in the cache (key-major rows for a million items missed it on nearly every entry).
struct Postings {
    uint32_t blocks = 1;
    size_t keys = 0;
    std::vector<uint32_t> starts; // blocks * keys + 1
    std::vector<uint16_t, Uninitialised<uint16_t>> lows;

    [[nodiscard]] List list(size_t key) const { return { lows.data(), starts.data() + key, keys, blocks }; }

    // forEachKey(item, add) calls add(key) for every key of the item, repeats allowed.
    template <typename ForEachKey> static Postings build(size_t keys, uint32_t itemCount, ForEachKey forEachKey)
    {
        Postings p;
        p.keys = keys;
        p.blocks = std::max<uint32_t>(1, uint32_t((uint64_t(itemCount) + 0xFFFF) >> 16));
        const size_t groups = keys * p.blocks;
        p.starts.assign(groups + 1, 0);
        std::vector<uint32_t> lastSeen(keys, UINT32_MAX);
        for (uint32_t i = 0; i < itemCount; ++i) {
            uint32_t *count = p.starts.data() + 1 + (i >> 16) * keys;
            forEachKey(i, [&](size_t key) {
                if (lastSeen[key] != i) {
                    lastSeen[key] = i;
                    ++count[key];
                }
            });
        }
        for (size_t g = 0; g < groups; ++g)
            p.starts[g + 1] += p.starts[g];
        p.lows.resize(p.starts[groups]);
        std::vector<uint32_t> fill(p.starts.begin(), p.starts.end() - 1);
        std::fill(lastSeen.begin(), lastSeen.end(), UINT32_MAX);
        for (uint32_t i = 0; i < itemCount; ++i) {
            uint32_t *next = fill.data() + (i >> 16) * keys;
            forEachKey(i, [&](size_t key) {
                if (lastSeen[key] != i) {
                    lastSeen[key] = i;
                    p.lows[next[key]++] = uint16_t(i);
                }
            });
        }
        return p;
    }
};

// Ascending item positions of a list, tested for membership with ascending arguments.
class Cursor {
public:
    explicit Cursor(List list)
        : m_list(list)
    {
        enter(0);
    }
    // Gallops from the last position: the ids asked for are close together more often than not.
    bool contains(uint32_t id)
    {
        const uint32_t block = id >> 16;
        if (block >= m_list.blocks)
            return false;
        if (block != m_block)
            enter(block);
        const uint16_t low = uint16_t(id);
        const uint16_t *lows = m_list.lows;
        uint32_t from = m_pos;
        uint32_t step = 1;
        while (from + step < m_end && lows[from + step] < low) {
            from += step;
            step *= 2;
        }
        m_pos = uint32_t(std::lower_bound(lows + from, lows + std::min(from + step + 1, m_end), low) - lows);
        return m_pos != m_end && lows[m_pos] == low;
    }

private:
    void enter(uint32_t block)
    {
        m_block = block;
        m_pos = m_list.begin(block);
        m_end = m_list.end(block);
    }

    List m_list;
    uint32_t m_block = 0;
    uint32_t m_pos = 0;
    uint32_t m_end = 0;
};

// Candidates of one stream: the smallest list, narrowed by a few other lists that every match is in.
class Candidates {
public:
    Candidates() = default;
    explicit Candidates(std::vector<List> lists)
    {
        std::sort(lists.begin(), lists.end(), [](const List &a, const List &b) { return a.size() < b.size(); });
        m_driver = lists.front();
        m_pos = m_driver.begin(0);
        for (size_t i = 1; i < lists.size() && i < 4; ++i)
            m_filters.emplace_back(lists[i]);
    }
    // The next candidate, or UINT32_MAX.
    uint32_t next()
    {
        while (m_block < m_driver.blocks) {
            if (m_pos == m_driver.end(m_block)) {
                if (++m_block < m_driver.blocks)
                    m_pos = m_driver.begin(m_block);
                continue;
            }
            const uint32_t id = (m_block << 16) | m_driver.lows[m_pos++];
            if (std::all_of(m_filters.begin(), m_filters.end(), [id](Cursor &c) { return c.contains(id); }))
                return id;
        }
        return UINT32_MAX;
    }

private:
    List m_driver;
    uint32_t m_block = 0;
    uint32_t m_pos = 0;
    std::vector<Cursor> m_filters;
};

} // namespace kassa::postings
