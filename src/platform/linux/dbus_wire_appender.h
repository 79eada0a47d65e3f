#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dtm::linux_backend::wire {

/// `offset` rounded up to a multiple of `alignment`, a power of two: where the wire places a value
/// of that alignment.
inline std::size_t aligned(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) & ~(alignment - 1);
}

/// `value` with its bytes in reverse order.
template <class T>
T byteSwapped(T value) {
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return T(__builtin_bswap16(value));
    } else if constexpr (sizeof(T) == 4) {
        return T(__builtin_bswap32(value));
    } else {
        return T(__builtin_bswap64(value));
    }
}

/// Appends values in the wire's little-endian byte order to a run of bytes, each at an offset
/// aligned from where the appender started: a message's header, or a body, which messages place
/// 8-aligned. The header of a call and the values of a body are laid out by the same steps.
class Appender {
  public:
    explicit Appender(std::string& bytes) : bytes_(bytes), start_(bytes.size()) {}

    /// How many bytes were appended.
    std::size_t size() const { return bytes_.size() - start_; }

    /// Zero bytes up to the next multiple of `alignment` (a power of two).
    void pad(std::size_t alignment) { bytes_.resize(start_ + aligned(size(), alignment), '\0'); }
    void byte(std::uint8_t value) { bytes_.push_back(char(value)); }

    /// An unsigned number of 2, 4 or 8 bytes, aligned to its size.
    template <class T>
    void fixed(T value) {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        pad(sizeof(T));
        value = littleEndian(value);
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes_.append(raw, sizeof(T));
    }
    /// Overwrites the 32-bit number at `offset` (from the start), such as a length known only
    /// once what it counts was appended.
    void patchUint32(std::size_t offset, std::uint32_t value) {
        value = littleEndian(value);
        std::memcpy(bytes_.data() + start_ + offset, &value, sizeof value);
    }

    /// A string or object path: its 32-bit length, the text and a nul. The caller bounds the
    /// length.
    void string(std::string_view text) {
        fixed(std::uint32_t(text.size()));
        terminated(text);
    }
    /// A signature: its one-byte length, the text and a nul. The caller bounds the length.
    void signature(std::string_view text) {
        byte(std::uint8_t(text.size()));
        terminated(text);
    }
    /// Bytes laid out already, unaligned.
    void append(std::string_view bytes) { bytes_.append(bytes); }

  private:
    template <class T>
    static T littleEndian(T value) {
        if constexpr (std::endian::native == std::endian::big) return byteSwapped(value);
        return value;
    }

    void terminated(std::string_view text) {
        bytes_.append(text);
        bytes_.push_back('\0');
    }

    std::string& bytes_;
    const std::size_t start_;
};

}  // namespace dtm::linux_backend::wire
