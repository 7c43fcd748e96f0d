// The seven exported entry points. Nothing thrown inside crosses them.
#include <cstdio>

#include "base/byte_coding.h"
#include "core/log.h"
#include "core/settings.h"
#include "plugin/configuration.h"
#include "plugin/intake.h"
#include "wexpost/host_abi.h"
#include "wexpost/version.h"

extern "C" {

WEXPOST_EXPORT uint16_t FEATUREINIT(InitRecord *record) {
    try {
        wexpost::setLogFunction(record->logFunction);
        wexpost::storeField(record->registrationName, "wexp32");
        record->pluginFlags = 6;
        std::printf("%s\n\n", wexpost::kVersion);
        std::fflush(stdout);
        wexpost::settings().debug = false;
    } catch (...) {
    }
    return 0;
}

WEXPOST_EXPORT uint16_t FEATURECONFIG(ConfigRecord *record) {
    try {
        return wexpost::applyConfigurationLine(record != nullptr ? record->words : nullptr);
    } catch (...) {
        return 1;
    }
}

WEXPOST_EXPORT uint16_t FEATURENETMSG(NetMessageRecord *record) {
    try {
        if (record != nullptr) wexpost::handleNetMessage(*record);
    } catch (...) {
        // A request that cannot be finished (out of memory) is dropped, never
        // thrown into the host.
    }
    return 0;
}

WEXPOST_EXPORT uint16_t FEATURETOSSMSG(void *) { return 0; }
WEXPOST_EXPORT uint16_t FEATURESCANMSG(void *) { return 0; }
WEXPOST_EXPORT uint16_t FEATURETERM(void *) { return 0; }
WEXPOST_EXPORT void FEATURE32BIT(void) {}

}  // extern "C"
