#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_roles.h"

namespace dtm::linux_backend {

/// Requests to an element without a timeout of its own give up after this long.
inline constexpr int defaultTimeoutMs = 1000;

/// An accessibility element of this backend: the system-wide element, an application (by process
/// id), or one object of an application on the accessibility bus.
class AtspiElement final : public platform::ElementBody {
  public:
    enum class Kind { systemWide, application, object };

    static platform::Element systemWide();
    static platform::Element application(platform::ProcessID pid);
    static platform::Element object(ObjectRef ref, platform::ProcessID pid);

    bool isEqual(const platform::ElementBody& other) const override;

    Kind kind = Kind::object;
    platform::ProcessID pid = 0;
    ObjectRef ref;
    int timeoutMs = defaultTimeoutMs;
};

/// The extents of the character at `offset`, in the coordinates `coordinates` names, read at
/// `readAt`.
struct CharacterExtents {
    gint32 offset = 0;
    guint32 coordinates = 0;
    platform::Rect rect;
    gint64 readAt = 0;
};

/// What is known of one object: its role and interfaces (they never change), and its states and
/// screen extents, each with the time they were read. Events of the object make the states, the
/// extents or the selection stale.
struct ObjectFacts {
    bool described = false;
    std::uint32_t role = 0;
    std::vector<std::string> interfaces;
    std::optional<StateSet> states;
    gint64 statesAt = 0;
    std::optional<platform::Rect> extents;
    gint64 extentsAt = 0;
    /// False once the object reported no selection and has not reported a change since.
    bool selectionMayExist = true;
    /// The last selected range read, and the bounds read for a range, with when they were read.
    std::optional<platform::Range> range;
    gint64 rangeAt = 0;
    std::optional<std::pair<platform::Range, platform::Rect>> bounds;
    gint64 boundsAt = 0;
    /// The number of characters last read, and when.
    std::optional<gint32> characterCount;
    gint64 characterCountAt = 0;
    /// The extents of one character read ahead, as the toolkit answered them.
    std::optional<CharacterExtents> character;
    /// Whether the object reported nothing for the place past its last character (the caret at
    /// the end of the text), where the character before it stood in.
    bool nothingPastLastCharacter = false;
    /// Whether the selected range was asked for since the last reading ahead: the user is
    /// typing, and the next resolution asks for it again.
    bool rangeAskedSinceAhead = false;

    bool hasInterface(std::string_view name) const;
    /// Drops every remembered position on screen (the object or its window moved).
    void forgetGeometry() {
        extents.reset();
        bounds.reset();
        character.reset();
    }
};

}  // namespace dtm::linux_backend
