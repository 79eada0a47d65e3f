/*
 * Builds a four-key JSON object from a rectangle's position and size.
 */
#include "protocol/rect_object.h"

namespace dtm {

Message rectMessage(const RectObject& rect) {
    return Message{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

}  // namespace dtm
