/*
 * Copies the command line into a list and looks options up by exact text, the first match winning.
 */
#include "shell/arguments.h"

#include <algorithm>

namespace dtm {

Arguments::Arguments(int argc, const char* const* argv) {
    arguments_.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    // A null entry still takes a slot, so positions match those in argv.
    for (int i = 0; i < argc; ++i)
        arguments_.emplace_back(argv[i] ? argv[i] : "");
}

std::optional<std::size_t> Arguments::position(std::string_view option) const {
    const auto found = std::find(arguments_.begin(), arguments_.end(), option);
    if (found == arguments_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - arguments_.begin());
}

std::optional<std::string_view> Arguments::value(std::string_view option, std::size_t n) const {
    const auto at = position(option);
    // The offset counts from the option itself: with "prog --a x y", "--a" is at 1, so n = 2 reads
    // index 3, "y", and n = 3 gives nothing.
    if (!at || *at + n >= arguments_.size()) return std::nullopt;
    return std::string_view(arguments_[*at + n]);
}

}  // namespace dtm
