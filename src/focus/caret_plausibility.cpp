/*
 * Tests a caret's centre and height against its field, and picks the typing anchor from that
 * verdict.
 */
#include "focus/caret_plausibility.h"

namespace dtm {

bool caretIsPlausible(const RectObject& caret, const std::optional<RectObject>& field) {
    if (!field) return true;
    const double centreX = caret.x + caret.width / 2;
    const double centreY = caret.y + caret.height / 2;
    const bool inside = centreX >= field->x - caretFieldTolerance &&
                        centreX <= field->x + field->width + caretFieldTolerance &&
                        centreY >= field->y - caretFieldTolerance &&
                        centreY <= field->y + field->height + caretFieldTolerance;
    // A centred caret can still be too tall: for a field 20 high, 22 passes and 23 fails.
    return inside && caret.height <= field->height + caretFieldTolerance;
}

CaretOrField chooseCaretOrField(const RectObject& caret, const std::optional<RectObject>& field,
                                bool fieldIsEmpty) {
    // Without a field this falls through to the caret, so the field is chosen only when present.
    if (fieldIsEmpty && field) return CaretOrField::field;
    return caretIsPlausible(caret, field) ? CaretOrField::caret : CaretOrField::field;
}

}  // namespace dtm
