/* Compiled as C and as C++, for 32 and 64 bits: the header's offset
 * assertions hold and the entry-point declarations agree with the function
 * types a host uses (a mismatch fails to compile). */
#include "wexpost/host_abi.h"

struct EntryPoints {
    FeatureInitFunction init;
    FeatureConfigFunction config;
    FeatureNetMsgFunction netmsg;
    FeatureHookFunction toss, scan, term;
    Feature32BitFunction marker;
};

extern const struct EntryPoints entryPoints;
const struct EntryPoints entryPoints = {FEATUREINIT,    FEATURECONFIG,  FEATURENETMSG,
                                        FEATURETOSSMSG, FEATURESCANMSG, FEATURETERM,
                                        FEATURE32BIT};
