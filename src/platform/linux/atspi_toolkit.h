#pragma once

#include <string_view>

namespace dtm::linux_backend {

/// What an application's toolkit is known to answer differently from the accessibility protocol's
/// contract, decided from the toolkit name and version the application reports.
struct ToolkitQuirks {
    /// Component extents come back relative to the toplevel window whatever coordinate type is
    /// asked, character extents refuse screen coordinates but answer window coordinates, and
    /// objects below the window lack the "showing" state (GTK 4).
    bool windowRelative = false;
    /// A single-line field places its characters without its own margins and horizontal scroll
    /// (the offset at a point is right), and a multi-line field gives every line the first line's
    /// y (Qt).
    bool qtTextGeometry = false;
    /// An object keeps its "focused" state after the focus went to another part of the window
    /// (a page's field while the address bar has the focus: Chromium). After input that may
    /// move the focus, the window is searched afresh rather than the object asked.
    bool lingeringFocusedState = false;

    friend bool operator==(const ToolkitQuirks&, const ToolkitQuirks&) = default;
};

/// The quirks of a toolkit by its name ("GTK", "Qt", "Chromium", ...) and version ("4.8.3").
ToolkitQuirks quirksFor(std::string_view toolkitName, std::string_view version);

}  // namespace dtm::linux_backend
