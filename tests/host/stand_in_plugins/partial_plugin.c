/* A module that lacks most entry points: the loader must refuse it, naming
 * the first one missing. */
#include "wexpost/host_abi.h"

__attribute__((visibility("default"))) uint16_t FEATUREINIT(InitRecord *record) {
    (void)record;
    return 0;
}
