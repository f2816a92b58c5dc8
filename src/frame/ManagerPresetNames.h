/*
 * Adapts a ParameterManager to the name lookup that presets use: both lookups go straight to the
 * manager, held by reference and so required to outlive this object, while the table kind is fixed
 * at construction.
 */
#pragma once

#include "content/PresetParameterNames.h"
#include "parameters/ParameterManager.h"

// Lets presets translate between the manager's parameter indices and names.
class ManagerPresetNames : public PresetParameterNames
{
public:
    ManagerPresetNames (ParameterManager& m, bool drumMachine) : manager (m), drumMachineTable (drumMachine) {}

    int getIndexOf (const juce::String& name) const override { return manager.getIndexOf (name); }
    juce::String getParameterName (int index) const override { return manager.getName (index); }
    bool isDrumMachineTable() const override { return drumMachineTable; }

private:
    ParameterManager& manager;
    const bool drumMachineTable;
};
