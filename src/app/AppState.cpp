/*
 * Holds the storage of the update flag declared in the header, which starts as false.
 */
#include "app/AppState.h"

namespace app {
bool updateFlag = false;
}
