#pragma once
// A bounded history, oldest first, whose slots outlive their entries: a
// dropped entry's slot, and whatever storage its members hold, serves the
// next one, so that a history that stays full asks nothing of the heap.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace quarrion::world {

template <typename T>
class KeptHistory {
    template <typename Owner, typename Value>
    class Cursor {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Cursor() = default;
        Cursor(Owner* owner, std::size_t at) : owner(owner), at(at) {}
        reference operator*() const { return (*owner)[at]; }
        pointer operator->() const { return &(*owner)[at]; }
        Cursor& operator++() {
            ++at;
            return *this;
        }
        Cursor operator++(int) {
            Cursor before = *this;
            ++at;
            return before;
        }
        bool operator==(const Cursor& other) const { return at == other.at; }
        std::size_t index() const { return at; }

    private:
        Owner* owner = nullptr;
        std::size_t at = 0;
    };

public:
    using iterator = Cursor<KeptHistory, T>;
    using const_iterator = Cursor<const KeptHistory, const T>;

    explicit KeptHistory(std::size_t limit) : limit(std::max<std::size_t>(limit, 1)) {}

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](std::size_t i) { return slots[(head + i) % slots.size()]; }
    const T& operator[](std::size_t i) const { return slots[(head + i) % slots.size()]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[count - 1]; }
    const T& back() const { return (*this)[count - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, count}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count}; }

    // The slot of a new newest entry, holding what its last entry left: the
    // caller writes every field. A full history gives up its oldest entry.
    T& push_back_slot() {
        if (count == slots.size()) {
            if (slots.size() == limit) {
                head = (head + 1) % slots.size();
                return back();
            }
            // Growing: the ring is laid out oldest first again.
            std::rotate(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(head),
                        slots.end());
            head = 0;
            slots.emplace_back();
        }
        ++count;
        return back();
    }
    // Drops the entries before `first`.
    void erase_before(iterator first) {
        const std::size_t dropped = std::min(first.index(), count);
        if (!slots.empty()) head = (head + dropped) % slots.size();
        count -= dropped;
    }
    void clear() {
        head = 0;
        count = 0;
    }

private:
    std::vector<T> slots;
    std::size_t limit;
    std::size_t head = 0;
    std::size_t count = 0;
};

}  // namespace quarrion::world
