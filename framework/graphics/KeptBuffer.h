// The buffers an image keeps and the count of their bytes. Every buffer of an
// image is a KeptBuffer tied to the image's ledger: the ledger's count changes
// exactly where a buffer is allocated or freed, so it is the sum of what the
// image's buffers really hold, not an estimate from its size. Buffers kept
// outside (a display surface) enter the same ledger where they are made and
// dropped. Not locked: the image's owner guards it, as it guards the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class BufferLedger {
public:
    // Told the new count after every change, with `owner`.
    using Listener = void (*)(void* owner, uint64_t bytes);

    BufferLedger() = default;
    BufferLedger(const BufferLedger&) = delete;
    BufferLedger& operator=(const BufferLedger&) = delete;

    uint64_t Bytes() const { return bytes; }
    void Listen(Listener listener, void* owner)
    {
        this->listener = listener;
        this->owner = owner;
    }
    void Add(uint64_t more)
    {
        bytes += more;
        Tell();
    }
    void Remove(uint64_t less)
    {
        bytes -= less < bytes ? less : bytes;
        Tell();
    }

private:
    void Tell()
    {
        if (listener)
            listener(owner, bytes);
    }

    uint64_t bytes = 0;
    Listener listener = nullptr;
    void* owner = nullptr;
};

// An array owned by an image and counted in its ledger: used like the
// unique_ptr it wraps, but made only through Allocate, so that its size is
// always known.
template <typename T> class KeptBuffer {
public:
    explicit KeptBuffer(BufferLedger& ledger)
        : ledger(&ledger)
    {
    }
    ~KeptBuffer() { reset(); }
    KeptBuffer(const KeptBuffer&) = delete;
    KeptBuffer& operator=(const KeptBuffer&) = delete;

    // Replaces the buffer by `count` elements left uninitialised.
    T* Allocate(size_t count)
    {
        reset();
        data = std::make_unique_for_overwrite<T[]>(count);
        elements = count;
        ledger->Add(Bytes());
        return data.get();
    }
    // The same, every element value-initialised (zero).
    T* AllocateZeroed(size_t count)
    {
        reset();
        data = std::make_unique<T[]>(count);
        elements = count;
        ledger->Add(Bytes());
        return data.get();
    }
    // Replaces the buffer by a copy of the first `count` elements of another
    // (none when the other has none).
    void CopyFrom(const KeptBuffer& other, size_t count)
    {
        reset();
        if (!other.data)
            return;
        Allocate(count);
        if (count)
            std::memcpy(data.get(), other.data.get(), count * sizeof(T));
    }
    void reset()
    {
        if (!data)
            return;
        data.reset();
        const uint64_t freed = Bytes();
        elements = 0;
        ledger->Remove(freed);
    }

    T* get() const { return data.get(); }
    T& operator[](size_t i) const { return data[i]; }
    explicit operator bool() const { return data != nullptr; }
    friend bool operator==(const KeptBuffer& buffer, std::nullptr_t) { return !buffer; }
    size_t size() const { return elements; }
    uint64_t Bytes() const { return uint64_t { elements } * sizeof(T); }

private:
    BufferLedger* ledger;
    std::unique_ptr<T[]> data;
    size_t elements = 0;
};
