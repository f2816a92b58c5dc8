#include "engine/BrumveltCore.h"

// Registration point of the ten insert effects. Each derives from InsertEffect and is
// installed at its InsertEffectType, for example:
//   setInsertEffect (InsertEffectType::InsertDelay, std::make_unique<DelayEffectClass> (rateConstants));
void BrumveltCore::createInsertEffects()
{
}
