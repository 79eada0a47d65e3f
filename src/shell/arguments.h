#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dtm {

/// The process's argument vector (program path first) and the rules for finding options in it:
/// an option is a whole argument equal to its text; a flag counts wherever it occurs; an option
/// with values uses its first occurrence and takes the next arguments by position, whatever they
/// look like, so one argument may serve as a value and as a flag.
class Arguments {
  public:
    explicit Arguments(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    Arguments(int argc, const char* const* argv);

    /// Whether the option occurs anywhere.
    bool has(std::string_view option) const { return position(option).has_value(); }
    /// Position of the first occurrence.
    std::optional<std::size_t> position(std::string_view option) const;
    /// The n-th argument (1-based) after the first occurrence of the option; absent when the
    /// option is missing or fewer arguments follow it.
    std::optional<std::string_view> value(std::string_view option, std::size_t n = 1) const;

  private:
    std::vector<std::string> arguments_;
};

}  // namespace dtm
