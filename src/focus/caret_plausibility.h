#pragma once

#include <optional>

#include "focus/geometry.h"

namespace dtm {

/// How far, in points, a caret's centre may lie outside its field and still count as inside it
/// (borders, rounding, a line half scrolled out of view).
inline constexpr double caretFieldTolerance = 2;

/// Whether a caret rectangle is believable for its field. It is not when its centre lies outside
/// the field (a caret placed in another coordinate space, or at a screen corner because the
/// application answered with an empty rectangle), or when it is taller than the field. Without a
/// field there is nothing to check it against, and it is believed.
bool caretIsPlausible(const RectObject& caret, const std::optional<RectObject>& field);

/// What anchors the typing in a text field: its caret, or the field itself.
enum class CaretOrField { caret, field };

/// The one rule for choosing between a caret the application reported and the field:
/// - an empty field anchors at the field, whatever caret the application reports there (toolkits
///   disagree: a line-high caret, a caret as tall as the field, or the field itself), so every
///   toolkit shows the same thing before the first character;
/// - a caret that is not plausible for its field falls back to the field: a wrong caret is worse
///   than an honest field;
/// - otherwise the caret.
/// `fieldIsEmpty` is false when the emptiness is not known.
CaretOrField chooseCaretOrField(const RectObject& caret, const std::optional<RectObject>& field,
                                bool fieldIsEmpty);

}  // namespace dtm
