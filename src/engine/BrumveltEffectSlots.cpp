/*
 * Builds the insert effects and hands each to setInsertEffect, which prepares it with the current
 * rate, block size, tempo and quality, stores it in the slot of its type and brings latencies and
 * side-chain taps up to date.
 */
#include "engine/BrumveltCore.h"

#include "engine/effects/OverloadDistortion.h"
#include "engine/effects/InsertEQ.h"
#include "engine/effects/InsertDelay.h"
#include "engine/effects/InsertReverb.h"
#include "engine/effects/InsertChorus.h"
#include "engine/effects/InsertBitCrusher.h"
#include "engine/effects/InsertDynamics.h"
#include "engine/effects/InsertFilter.h"

// Registration point of the ten insert effects, one per InsertEffectType.
void BrumveltCore::createInsertEffects()
{
    [[maybe_unused]] const auto& c = rateConstants;
    setInsertEffect (InsertEffectType::InsertDistortion, std::make_unique<effects::OverloadDistortion> (c));
    // The EQ and the dynamics each fill two slots with separate objects of one class, told apart
    // by the type passed in. The order of the calls is free, as each names its slot.
    setInsertEffect (InsertEffectType::InsertEQ1, std::make_unique<effects::InsertEQ> (c, InsertEffectType::InsertEQ1));
    setInsertEffect (InsertEffectType::InsertEQ2, std::make_unique<effects::InsertEQ> (c, InsertEffectType::InsertEQ2));
    setInsertEffect (InsertEffectType::InsertDelay, std::make_unique<effects::InsertDelay> (c));
    setInsertEffect (InsertEffectType::InsertReverb, std::make_unique<effects::InsertReverb> (c));
    setInsertEffect (InsertEffectType::InsertChorus, std::make_unique<effects::InsertChorus> (c));
    setInsertEffect (InsertEffectType::InsertBitCrusher, std::make_unique<effects::InsertBitCrusher> (c));
    setInsertEffect (InsertEffectType::InsertDynamics1, std::make_unique<effects::InsertDynamics> (c, InsertEffectType::InsertDynamics1));
    setInsertEffect (InsertEffectType::InsertDynamics2, std::make_unique<effects::InsertDynamics> (c, InsertEffectType::InsertDynamics2));
    setInsertEffect (InsertEffectType::InsertFilter, std::make_unique<effects::InsertFilter> (c));
}
