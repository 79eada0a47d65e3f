#include "platform/linux/dbus_wire_values.h"

#include "platform/linux/dbus_wire_appender.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace dtm::linux_backend::wire {
namespace {

/// The protocol's bounds on one signature: at most 255 characters, 32 arrays and 32 structs
/// nested. Dict entries need an array around each, so they are bounded by the arrays.
constexpr std::size_t longestSignature = 255;
constexpr int deepestArrays = 32;
constexpr int deepestStructs = 32;
/// The protocol's bound on the bytes of one array's elements.
constexpr std::size_t longestArray = std::size_t(64) << 20;
/// Containers (arrays, structs, dict entries and variants) nested in one value, counted across
/// variants, whose signatures each start the per-signature bounds afresh. Both directions refuse
/// anything deeper, which bounds their recursion, and agree on it, so that every body made here
/// is read back.
constexpr int deepestNesting = 64;

constexpr bool hostBigEndian = std::endian::native == std::endian::big;
static_assert(hostBigEndian || std::endian::native == std::endian::little);

/// Whether a signature may name file descriptors ('h'): a body may not, since they are not
/// converted, but a signature carried as a value is only text.
enum class Handles { refused, allowed };

bool isBasic(char code) {
    switch (code) {
        case 'y':
        case 'b':
        case 'n':
        case 'q':
        case 'i':
        case 'u':
        case 'x':
        case 't':
        case 'd':
        case 's':
        case 'o':
        case 'g':
        case 'h':
            return true;
        default:
            return false;
    }
}

/// Scans one complete type at `at`, leaving `at` past it. Dict entries only as array elements,
/// with a basic key and exactly one value; no empty structs; no maybe types.
bool scanType(std::string_view signature, std::size_t& at, int arrays, int structs,
              Handles handles) {
    if (at >= signature.size()) return false;
    const char code = signature[at++];
    if (code == 'h') return handles == Handles::allowed;
    if (code == 'v' || isBasic(code)) return true;
    if (code == 'a') {
        if (arrays == deepestArrays) return false;
        if (at < signature.size() && signature[at] == '{') {
            ++at;
            if (at >= signature.size() || !isBasic(signature[at])) return false;
            if (signature[at] == 'h' && handles == Handles::refused) return false;
            ++at;
            if (!scanType(signature, at, arrays + 1, structs, handles)) return false;
            if (at >= signature.size() || signature[at] != '}') return false;
            ++at;
            return true;
        }
        return scanType(signature, at, arrays + 1, structs, handles);
    }
    if (code == '(') {
        if (structs == deepestStructs) return false;
        if (at < signature.size() && signature[at] == ')') return false;
        while (at < signature.size() && signature[at] != ')') {
            if (!scanType(signature, at, arrays, structs + 1, handles)) return false;
        }
        if (at >= signature.size()) return false;
        ++at;
        return true;
    }
    return false;
}

/// Whether `signature` is valid on the wire: a run of complete types, or exactly one if `single`.
bool validSignature(std::string_view signature, bool single, Handles handles) {
    if (signature.size() > longestSignature || (single && signature.empty())) return false;
    std::size_t at = 0;
    while (at < signature.size()) {
        if (!scanType(signature, at, 0, 0, handles)) return false;
        if (single) return at == signature.size();
    }
    return true;
}

/// The wire alignment of values whose type starts with `code`.
std::size_t alignmentOf(char code) {
    switch (code) {
        case 'n':
        case 'q':
            return 2;
        case 'b':
        case 'i':
        case 'u':
        case 'h':
        case 's':
        case 'o':
        case 'a':
            return 4;
        case 'x':
        case 't':
        case 'd':
        case '(':
        case '{':
            return 8;
        default:  // y, g, v
            return 1;
    }
}

/// The size of the basic types laid out the same on the wire as in GVariant's serialisation (a
/// boolean is 4 bytes on the wire, 1 in GVariant); 0 for every other type.
std::size_t sameLayoutSize(char code) {
    switch (code) {
        case 'y':
            return 1;
        case 'n':
        case 'q':
            return 2;
        case 'i':
        case 'u':
            return 4;
        case 'x':
        case 't':
        case 'd':
            return 8;
        default:
            return 0;
    }
}

/// Reverses the byte order of each `size`-byte element in place.
void swapElements(char* elements, std::size_t length, std::size_t size) {
    for (std::size_t at = 0; at + size <= length; at += size) {
        for (std::size_t low = at, high = at + size - 1; low < high; ++low, --high)
            std::swap(elements[low], elements[high]);
    }
}

/// How GVariant lays out values of a type: their alignment, their size if it is fixed (0 if not),
/// and where the type ends in its signature.
struct Shape {
    std::uint32_t fixedSize = 0;
    std::uint16_t end = 0;
    std::uint8_t alignment = 1;
};

Shape plan(std::string_view signature, std::size_t at, Shape* shapes);

/// The shape of a tuple of the complete types from `at` to the end of a valid signature or of the
/// struct or dict entry they are in (`end` is left there), with the shapes inside it.
Shape planMembers(std::string_view signature, std::size_t at, Shape* shapes) {
    Shape shape;
    std::size_t size = 0;
    bool fixed = true;
    while (at < signature.size() && signature[at] != ')' && signature[at] != '}') {
        const Shape member = plan(signature, at, shapes);
        fixed = fixed && member.fixedSize > 0;
        size = aligned(size, member.alignment) + member.fixedSize;
        shape.alignment = std::max(shape.alignment, member.alignment);
        at = member.end;
    }
    shape.fixedSize = fixed ? std::uint32_t(aligned(size, shape.alignment)) : 0;
    shape.end = std::uint16_t(at);
    return shape;
}

/// Finds the shape of the complete type at `at` of a valid signature and of every type inside it,
/// storing each at its position in `shapes`. GVariant aligns a value to its own size for numbers
/// (a boolean is one byte), to 8 for a variant, to its widest member for a struct or dict entry
/// and to its element for an array; a struct of fixed-size members is fixed-size, padded to its
/// alignment.
Shape plan(std::string_view signature, std::size_t at, Shape* shapes) {
    Shape shape;
    const char code = signature[at];
    if (code == 'a') {
        const Shape element = plan(signature, at + 1, shapes);
        shape = {0, element.end, element.alignment};
    } else if (code == '(' || code == '{') {
        shape = planMembers(signature, at + 1, shapes);
        ++shape.end;  // past the closing bracket
    } else {
        const std::size_t size = code == 'b' ? 1 : sameLayoutSize(code);
        shape = {std::uint32_t(size), std::uint16_t(at + 1),
                 std::uint8_t(code == 'v' ? 8 : std::max<std::size_t>(size, 1))};
    }
    shapes[at] = shape;
    return shape;
}

/// The size of each framing offset of a GVariant container holding `bodySize` bytes and `count`
/// offsets: the smallest that can express the whole container's size.
std::size_t offsetSize(std::size_t bodySize, std::size_t count) {
    if (bodySize + count <= 0xff) return 1;
    if (bodySize + 2 * count <= 0xffff) return 2;
    if (bodySize + 4 * count <= 0xffffffff) return 4;
    return 8;
}

struct BytesRelease {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesRelease>;

/// Writes values in little-endian byte order from an 8-aligned start.
class Writer {
  public:
    Writer() { bytes_.reserve(64); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    std::string take() { return std::move(bytes_); }

    bool value(GVariant* item, int depth) {
        switch (g_variant_classify(item)) {
            case G_VARIANT_CLASS_BOOLEAN:
                fixed(std::uint32_t(g_variant_get_boolean(item) ? 1 : 0));
                return true;
            case G_VARIANT_CLASS_BYTE:
                out_.byte(g_variant_get_byte(item));
                return true;
            case G_VARIANT_CLASS_INT16:
                fixed(std::uint16_t(g_variant_get_int16(item)));
                return true;
            case G_VARIANT_CLASS_UINT16:
                fixed(g_variant_get_uint16(item));
                return true;
            case G_VARIANT_CLASS_INT32:
                fixed(std::uint32_t(g_variant_get_int32(item)));
                return true;
            case G_VARIANT_CLASS_UINT32:
                fixed(g_variant_get_uint32(item));
                return true;
            case G_VARIANT_CLASS_INT64:
                fixed(std::uint64_t(g_variant_get_int64(item)));
                return true;
            case G_VARIANT_CLASS_UINT64:
                fixed(g_variant_get_uint64(item));
                return true;
            case G_VARIANT_CLASS_DOUBLE:
                fixed(std::bit_cast<std::uint64_t>(g_variant_get_double(item)));
                return true;
            case G_VARIANT_CLASS_STRING:
            case G_VARIANT_CLASS_OBJECT_PATH: {
                gsize length = 0;
                const char* text = g_variant_get_string(item, &length);
                return string({text, length});
            }
            case G_VARIANT_CLASS_SIGNATURE: {
                gsize length = 0;
                const char* text = g_variant_get_string(item, &length);
                return signature({text, length}, Handles::allowed);
            }
            case G_VARIANT_CLASS_VARIANT: {
                if (depth >= deepestNesting) return false;
                const VariantPtr content(g_variant_get_variant(item));
                const char* type = g_variant_get_type_string(content.get());
                // The body's signature covers every container but variants: a variant's content
                // is checked on its own, as one complete type.
                if (!signature({type, std::strlen(type)}, Handles::refused, true)) return false;
                return value(content.get(), depth + 1);
            }
            case G_VARIANT_CLASS_ARRAY:
                return array(item, depth);
            case G_VARIANT_CLASS_TUPLE:
            case G_VARIANT_CLASS_DICT_ENTRY:
                if (depth >= deepestNesting) return false;
                out_.pad(8);
                return children(item, depth + 1);
            default:  // maybe types and file descriptors
                return false;
        }
    }

    bool children(GVariant* container, int depth) {
        const gsize count = g_variant_n_children(container);
        for (gsize index = 0; index < count; ++index) {
            const VariantPtr child(g_variant_get_child_value(container, index));
            if (!value(child.get(), depth)) return false;
        }
        return true;
    }

    template <class T>
    void fixed(T value) {
        out_.fixed(value);
    }

    /// A string or object path: a 32-bit length, the text and a terminating nul; false when it
    /// is too long for the length.
    bool string(std::string_view text) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) return false;
        out_.string(text);
        return true;
    }

  private:
    bool signature(std::string_view text, Handles handles, bool single = false) {
        if (!validSignature(text, single, handles)) return false;
        out_.signature(text);
        return true;
    }

    bool array(GVariant* value, int depth) {
        if (depth >= deepestNesting) return false;
        out_.pad(4);
        const std::size_t lengthAt = out_.size();
        out_.fixed(std::uint32_t(0));  // the elements' length, written below
        const char element = g_variant_get_type_string(value)[1];
        out_.pad(alignmentOf(element));
        const std::size_t start = out_.size();
        if (const std::size_t size = sameLayoutSize(element)) {
            // Numbers are copied as one run, not taken out one value at a time.
            gsize count = 0;
            const auto* elements =
                static_cast<const char*>(g_variant_get_fixed_array(value, &count, size));
            if (count * size > longestArray) return false;
            if (count > 0) out_.append({elements, count * size});
            if constexpr (hostBigEndian) swapElements(bytes_.data() + start, count * size, size);
        } else if (!children(value, depth + 1)) {
            return false;
        }
        const std::size_t length = out_.size() - start;
        if (length > longestArray) return false;
        out_.patchUint32(lengthAt, std::uint32_t(length));
        return true;
    }

    std::string bytes_;
    Appender out_{bytes_};
};

/// Reads values off a body, refusing anything that does not fit in the bytes or is not valid, and
/// lays them out as GVariant serialises them, so that the arguments become one value made in one
/// step. (Values built member by member cost an allocation or more each, and GLib would serialise
/// them anyway on the first read of a string by pointer.) GVariant keeps numbers in the machine's
/// byte order, strings with their nul, a variant's type after its value, and for each container
/// the end offsets of its variable-size members after them (little-endian; of a struct, every
/// one but the last's, in reverse order).
class Reader {
  public:
    Reader(std::string_view bytes, bool bigEndian)
        : data_(bytes.data()), limit_(bytes.size()), swap_(bigEndian != hostBigEndian) {
        laidOut_.reserve(bytes.size() + 16);
    }

    /// The arguments named by a valid, non-empty signature as one tuple (floating), or null.
    GVariant* arguments(std::string_view signature) {
        shapes_.resize(signature.size());
        const Shape tuple = planMembers(signature, 0, shapes_.data());
        std::size_t at = 0;
        if (!members(signature, 0, at, signature.size(), tuple, 0) || offset_ != limit_) {
            return nullptr;
        }
        // A type is its type string, as G_VARIANT_TYPE makes one (the signature is valid).
        std::string type(1, '(');
        type.append(signature).push_back(')');
        const BytesPtr bytes(g_bytes_new(laidOut_.data(), laidOut_.size()));
        // Laid out here in GVariant's normal form: GLib need not check it again.
        return g_variant_new_from_bytes(reinterpret_cast<const GVariantType*>(type.c_str()),
                                        bytes.get(), TRUE);
    }

  private:
    /// Reads the complete type at `at` of a valid signature (whose shapes start at `base` in
    /// `shapes_`), leaving `at` past it.
    bool value(std::string_view signature, std::size_t base, std::size_t& at, int depth) {
        const char code = signature[at];
        switch (code) {
            case 'y':
                return number<std::uint8_t>(at);
            case 'b': {
                std::uint32_t truth = 0;
                if (!fixed(truth) || truth > 1) return false;
                laidOut_.push_back(char(truth));
                ++at;
                return true;
            }
            case 'n':
            case 'q':
                return number<std::uint16_t>(at);
            case 'i':
            case 'u':
                return number<std::uint32_t>(at);
            case 'x':
            case 't':
            case 'd':
                return number<std::uint64_t>(at);
            case 's':
            case 'o':
            case 'g':
                ++at;
                return text(code);
            case 'v':
                ++at;
                return variant(depth);
            case 'a':
                return array(signature, base, at, depth);
            case '(':
            case '{':
                return structure(signature, base, at, depth);
            default:  // file descriptors
                return false;
        }
    }

    /// A struct or a dict entry.
    bool structure(std::string_view signature, std::size_t base, std::size_t& at, int depth) {
        if (depth >= deepestNesting || !pad(8)) return false;
        const Shape shape = shapes_[base + at];
        align(shape.alignment);
        ++at;
        if (!members(signature, base, at, shape.end - 1u, shape, depth + 1)) return false;
        ++at;  // the closing bracket
        return true;
    }

    /// The members in [at, end) of a struct, a dict entry or the arguments, laid out from here
    /// as `shape` says; `at` is left at `end`.
    bool members(std::string_view signature, std::size_t base, std::size_t& at, std::size_t end,
                 Shape shape, int depth) {
        const std::size_t start = laidOut_.size();
        const std::size_t firstOffset = offsets_.size();
        while (at < end) {
            const bool variable = shapes_[base + at].fixedSize == 0;
            if (!value(signature, base, at, depth)) return false;
            if (variable && at < end) offsets_.push_back(laidOut_.size() - start);
        }
        if (shape.fixedSize > 0) {
            laidOut_.resize(start + shape.fixedSize, '\0');
        } else {
            writeOffsets(start, firstOffset, true);
        }
        return true;
    }

    /// Ends a container that starts at `start` with the offsets kept for it since `first`.
    void writeOffsets(std::size_t start, std::size_t first, bool reversed) {
        const std::size_t count = offsets_.size() - first;
        if (count == 0) return;
        const std::size_t size = offsetSize(laidOut_.size() - start, count);
        for (std::size_t index = 0; index < count; ++index) {
            std::size_t offset = offsets_[reversed ? offsets_.size() - 1 - index : first + index];
            for (std::size_t byte = 0; byte < size; ++byte, offset >>= 8)
                laidOut_.push_back(char(offset & 0xff));
        }
        offsets_.resize(first);
    }

    void align(std::size_t alignment) {
        laidOut_.resize(aligned(laidOut_.size(), alignment), '\0');
    }

    /// Moves to `alignment` on the wire; the padding must be in the bytes, and zero.
    bool pad(std::size_t alignment) {
        const std::size_t next = aligned(offset_, alignment);
        if (next > limit_) return false;
        for (; offset_ < next; ++offset_) {
            if (data_[offset_] != '\0') return false;
        }
        return true;
    }

    template <class T>
    bool fixed(T& value) {
        if (!pad(sizeof(T)) || limit_ - offset_ < sizeof(T)) return false;
        std::memcpy(&value, data_ + offset_, sizeof(T));
        offset_ += sizeof(T);
        if (swap_) value = byteSwapped(value);
        return true;
    }

    template <class T>
    bool number(std::size_t& at) {
        T value = 0;
        if (!fixed(value)) return false;
        align(sizeof(T));
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        laidOut_.append(raw, sizeof(T));
        ++at;
        return true;
    }

    /// A string or object path (32-bit length) or a signature (8-bit length): the text, then a
    /// nul. Checked as GLib checks them.
    bool text(char code) {
        std::size_t length = 0;
        if (code == 'g') {
            std::uint8_t byte = 0;
            if (!fixed(byte)) return false;
            length = byte;
        } else {
            std::uint32_t word = 0;
            if (!fixed(word)) return false;
            length = word;
        }
        if (length >= limit_ - offset_ || data_[offset_ + length] != '\0') return false;
        const char* start = data_ + offset_;
        if (code == 's') {
            // Also refuses a nul inside the string.
            if (!g_utf8_validate_len(start, length, nullptr)) return false;
        } else if (code == 'o') {
            if (std::memchr(start, '\0', length) || !g_variant_is_object_path(start)) return false;
        } else if (!validSignature({start, length}, false, Handles::allowed)) {
            return false;
        }
        laidOut_.append(start, length + 1);
        offset_ += length + 1;
        return true;
    }

    bool variant(int depth) {
        if (depth >= deepestNesting) return false;
        std::uint8_t length = 0;
        if (!fixed(length) || length >= limit_ - offset_ || data_[offset_ + length] != '\0') {
            return false;
        }
        const std::string_view signature(data_ + offset_, length);
        if (!validSignature(signature, true, Handles::refused)) return false;
        offset_ += length + 1;
        const std::size_t base = shapes_.size();
        shapes_.resize(base + signature.size());
        plan(signature, 0, shapes_.data() + base);
        align(8);
        std::size_t at = 0;
        if (!value(signature, base, at, depth + 1)) return false;
        shapes_.resize(base);
        laidOut_.push_back('\0');
        laidOut_.append(signature);
        return true;
    }

    bool array(std::string_view signature, std::size_t base, std::size_t& at, int depth) {
        if (depth >= deepestNesting) return false;
        std::uint32_t length = 0;
        if (!fixed(length) || length > longestArray) return false;
        const std::size_t element = at + 1;
        const Shape shape = shapes_[base + element];
        at = shape.end;
        if (!pad(alignmentOf(signature[element])) || length > limit_ - offset_) return false;
        align(shape.alignment);
        const std::size_t start = laidOut_.size();
        if (const std::size_t size = sameLayoutSize(signature[element])) {
            // Numbers are laid out alike: copied as one run.
            if (length % size != 0) return false;
            laidOut_.append(data_ + offset_, length);
            if (swap_) swapElements(laidOut_.data() + start, length, size);
            offset_ += length;
            return true;
        }
        // The elements are read as if the body ended with the array: one running past it fails,
        // and they must end exactly where it does.
        const std::size_t limit = limit_;
        limit_ = offset_ + length;
        const std::size_t firstOffset = offsets_.size();
        while (offset_ < limit_) {
            std::size_t next = element;
            if (!value(signature, base, next, depth + 1)) return false;
            if (shape.fixedSize == 0) offsets_.push_back(laidOut_.size() - start);
        }
        limit_ = limit;
        writeOffsets(start, firstOffset, false);
        return true;
    }

    const char* data_;
    /// Where the values being read must end: the body's end, or an array's.
    std::size_t limit_;
    std::size_t offset_ = 0;
    bool swap_;
    /// The values read so far, in GVariant's layout.
    std::string laidOut_;
    /// The shapes of the types of the body's signature, then of the variants being read.
    std::vector<Shape> shapes_;
    /// The end offsets of the variable-size members of the containers being read.
    std::vector<std::size_t> offsets_;
};

}  // namespace

Body uint32Body(std::uint32_t value) {
    Writer writer;
    writer.fixed(value);
    return Body{"u", writer.take()};
}

Body int32Uint32Body(std::int32_t first, std::uint32_t second) {
    Writer writer;
    writer.fixed(std::uint32_t(first));
    writer.fixed(second);
    return Body{"iu", writer.take()};
}

Body stringsBody(std::string_view first, std::string_view second) {
    Writer writer;
    writer.string(first);
    writer.string(second);
    return Body{"ss", writer.take()};
}

std::optional<Body> bodyOf(GVariant* tuple) {
    if (!tuple) return Body{};
    if (!g_variant_is_of_type(tuple, G_VARIANT_TYPE_TUPLE)) return std::nullopt;
    // The body's signature is the tuple's type without its parentheses.
    const char* type = g_variant_get_type_string(tuple);
    const std::string_view signature(type + 1, std::strlen(type) - 2);
    if (!validSignature(signature, false, Handles::refused)) return std::nullopt;
    Writer writer;
    if (!writer.children(tuple, 0)) return std::nullopt;
    return Body{std::string(signature), writer.take()};
}

VariantPtr argumentsOf(std::string_view signature, std::string_view bytes, bool bigEndian) {
    if (!validSignature(signature, false, Handles::refused)) return nullptr;
    if (signature.empty()) {
        return bytes.empty() ? adopted(g_variant_new_tuple(nullptr, 0)) : nullptr;
    }
    return adopted(Reader(bytes, bigEndian).arguments(signature));
}

}  // namespace dtm::linux_backend::wire
