// expect: -Werror,-Wunused-variable
// The check holds the backend to the project's warnings.
#include <CoreFoundation/CoreFoundation.h>

void idle() {
    CFIndex unused = 0;
}
