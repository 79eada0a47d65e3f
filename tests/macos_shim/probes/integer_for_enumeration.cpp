// expect: no known conversion from 'int' to 'CGEventSourceStateID'
// Platform enumerations take their named constants, not plain integers.
#include <ApplicationServices/ApplicationServices.h>

bool shiftIsDown() {
    return CGEventSourceKeyState(0, 56);
}
