// The control reader's line splitting: the bytes are fed in pieces whose sizes come from the
// input itself, and the "resume" lines found must be exactly those a plain reading of the whole
// input finds (split at line feeds, one carriage return before a line feed removed, a last line
// without a line feed counted).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/control_reader.h"

namespace {

int resumesInWhole(std::string_view input) {
    int resumes = 0;
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t end = input.find('\n', start);
        std::string_view line = input.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line == "resume") ++resumes;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return resumes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte seeds the piece sizes; the rest is the input.
    unsigned seed = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    dtm::CommandLineParser parser;
    int resumes = 0;
    const auto count = [&] { ++resumes; };
    std::size_t offset = 0;
    while (offset < input.size()) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = 1 + (seed >> 16) % 16;
        parser.feed(input.substr(offset, piece), count);
        offset += piece;
    }
    parser.finish(count);
    FUZZ_CHECK(resumes == resumesInWhole(input));
    return 0;
}
