#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "monitor/message_channel.h"

namespace dtm::testing {

/// Collects every frame written to it; tests read the output back as text or as lines.
class StringSink final : public ByteSink {
  public:
    void write(std::string_view frame) override {
        text.append(frame);
        ++frames;
    }

    /// The output split at line feeds, without them.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos;
             end = text.find('\n', start)) {
            result.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }

    void clear() {
        text.clear();
        frames = 0;
    }

    std::string text;
    int frames = 0;
};

}  // namespace dtm::testing
