// expect: reference to 'Point' is ambiguous
// The platform's headers declare a global Point (and Rect, Size, Handle): the seam's types must be
// named with their namespace wherever both are visible.
#include <CoreFoundation/CoreFoundation.h>

#include "platform/geometry.h"

using namespace dtm::platform;

double horizontal(const Point& point) {
    return point.x;
}
