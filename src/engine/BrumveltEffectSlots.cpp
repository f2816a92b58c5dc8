#include "engine/BrumveltCore.h"

// Each effect registers when its class is part of the build; a missing one leaves its
// slot empty (the core skips empty slots everywhere).
#if __has_include("engine/effects/OverloadDistortion.h")
 #include "engine/effects/OverloadDistortion.h"
 #define BRUMVELT_HAS_DISTORTION 1
#endif
#if __has_include("engine/effects/InsertEQ.h")
 #include "engine/effects/InsertEQ.h"
 #define BRUMVELT_HAS_EQ 1
#endif
#if __has_include("engine/effects/InsertDelay.h")
 #include "engine/effects/InsertDelay.h"
 #define BRUMVELT_HAS_DELAY 1
#endif
#if __has_include("engine/effects/InsertReverb.h")
 #include "engine/effects/InsertReverb.h"
 #define BRUMVELT_HAS_REVERB 1
#endif
#if __has_include("engine/effects/InsertChorus.h")
 #include "engine/effects/InsertChorus.h"
 #define BRUMVELT_HAS_CHORUS 1
#endif
#if __has_include("engine/effects/InsertBitCrusher.h")
 #include "engine/effects/InsertBitCrusher.h"
 #define BRUMVELT_HAS_BITCRUSHER 1
#endif
#if __has_include("engine/effects/InsertDynamics.h")
 #include "engine/effects/InsertDynamics.h"
 #define BRUMVELT_HAS_DYNAMICS 1
#endif
#if __has_include("engine/effects/InsertFilter.h")
 #include "engine/effects/InsertFilter.h"
 #define BRUMVELT_HAS_FILTER 1
#endif

// Registration point of the ten insert effects, one per InsertEffectType.
void BrumveltCore::createInsertEffects()
{
    [[maybe_unused]] const auto& c = rateConstants;
#if BRUMVELT_HAS_DISTORTION
    setInsertEffect (InsertEffectType::InsertDistortion, std::make_unique<effects::OverloadDistortion> (c));
#endif
#if BRUMVELT_HAS_EQ
    setInsertEffect (InsertEffectType::InsertEQ1, std::make_unique<effects::InsertEQ> (c, InsertEffectType::InsertEQ1));
    setInsertEffect (InsertEffectType::InsertEQ2, std::make_unique<effects::InsertEQ> (c, InsertEffectType::InsertEQ2));
#endif
#if BRUMVELT_HAS_DELAY
    setInsertEffect (InsertEffectType::InsertDelay, std::make_unique<effects::InsertDelay> (c));
#endif
#if BRUMVELT_HAS_REVERB
    setInsertEffect (InsertEffectType::InsertReverb, std::make_unique<effects::InsertReverb> (c));
#endif
#if BRUMVELT_HAS_CHORUS
    setInsertEffect (InsertEffectType::InsertChorus, std::make_unique<effects::InsertChorus> (c));
#endif
#if BRUMVELT_HAS_BITCRUSHER
    setInsertEffect (InsertEffectType::InsertBitCrusher, std::make_unique<effects::InsertBitCrusher> (c));
#endif
#if BRUMVELT_HAS_DYNAMICS
    setInsertEffect (InsertEffectType::InsertDynamics1, std::make_unique<effects::InsertDynamics> (c, InsertEffectType::InsertDynamics1));
    setInsertEffect (InsertEffectType::InsertDynamics2, std::make_unique<effects::InsertDynamics> (c, InsertEffectType::InsertDynamics2));
#endif
#if BRUMVELT_HAS_FILTER
    setInsertEffect (InsertEffectType::InsertFilter, std::make_unique<effects::InsertFilter> (c));
#endif
}
