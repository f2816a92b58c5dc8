/*
 * Declares the family of parameter kinds that share the Parameter interface, so callers can read
 * or set one as a number, a 0 to 1 position, a boolean or a text without knowing its kind. Item
 * choices and notes build on the integer kind and change mainly how text is read and written. The
 * on/off kinds share one stored 0 or 1 and differ in their words, through parseKeyword and
 * getText. The real kind keeps a position beside its value and lets derived classes replace the
 * two curve functions.
 */
#pragma once

#include "parameters/Parameter.h"

// Integer value in [min, max].
class IntParameter : public Parameter
{
public:
    // Expects min not above max, as the bounds are stored in the order given. The starting value
    // is clamped into them.
    IntParameter (int index, const juce::String& name, int min, int max, int value);
    IntParameter (const IntParameter& other, int index, const juce::String& name);

    // Returns a newly allocated object with the same range and value; the caller takes over the
    // pointer.
    Parameter* clone (int index, const juce::String& name) const override;

    float getValue() const override;
    float getNormalisedValue() const override;
    int getIntValue() const override;
    bool getBoolValue() const override;
    juce::String getText() const override;
    juce::var toVar() const override;

    void setValue (float value, bool notify) override;
    void setNormalisedValue (float normalised, bool notify) override;
    void setIntValue (int value, bool notify) override;
    void setBoolValue (bool value, bool notify) override;
    void setText (const juce::String& text, bool notify) override;
    void setValueFrom (const Parameter& source, bool notify) override;

    int getMin() const noexcept { return minValue; }
    int getMax() const noexcept { return maxValue; }

    // What the C library's atol reads: white space, sign, digits (clamped to the int range).
    static int leadingInteger (const juce::String& text);

protected:
    // Does not touch the value itself. Setters must pass their numbers through this before store,
    // which does no range check.
    int clampInt (int i) const noexcept;
    int normalisedToInt (float normalised) const noexcept;
    // Stores and notifies on a change; returns true when the value changed.
    bool store (int v, bool notify);

    // Both bounds are inclusive. They are not fixed for life: EnumParameter::setItems moves them
    // and then clamps the value again.
    int minValue;
    int maxValue;
    std::atomic<int> value;
};

// A choice among ";"-separated items.
class EnumParameter : public IntParameter
{
public:
    // A defaultText that matches no item is read as a 0 to 1 position in the list.
    EnumParameter (int index, const juce::String& name, const juce::String& itemsText, const juce::String& defaultText);
    EnumParameter (const EnumParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;
    juce::String getText() const override;
    void setText (const juce::String& text, bool notify) override;

    // Replaces the items and fits the range to them. The stored position is kept when it still
    // exists, even if another item now stands there.
    void setItems (const juce::String& itemsText);
    // Refers to the live list, which setItems clears and refills, so copy it if it must outlast
    // such a call.
    const juce::StringArray& getItems() const noexcept { return items; }
    const juce::String& getItemsText() const noexcept { return itemsText; }

private:
    // The item at position i is the text of value i, so the order of the items is part of the
    // meaning of a stored number.
    juce::StringArray items;
    // The unsplit text last given to setItems, kept so that a repeated call with the same text can
    // return at once.
    juce::String itemsText;
};

// A MIDI note 0 to 127, written as its note name.
class NoteParameter : public IntParameter
{
public:
    NoteParameter (int index, const juce::String& name, int value = 0);
    NoteParameter (const NoteParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;
    juce::String getText() const override;
    void setText (const juce::String& text, bool notify) override;
};

// On/off value with the text "true"/"false".
class BoolParameter : public Parameter
{
public:
    // Starts as off. To start from a text, call setText after construction, when the virtual
    // parseKeyword reaches the derived kind.
    BoolParameter (int index, const juce::String& name);
    BoolParameter (const BoolParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;

    float getValue() const override;
    float getNormalisedValue() const override;
    int getIntValue() const override;
    bool getBoolValue() const override;
    juce::String getText() const override;
    juce::var toVar() const override;

    void setValue (float value, bool notify) override;
    void setNormalisedValue (float normalised, bool notify) override;
    void setIntValue (int value, bool notify) override;
    void setBoolValue (bool value, bool notify) override;
    void setText (const juce::String& text, bool notify) override;
    void setValueFrom (const Parameter& source, bool notify) override;

protected:
    // The kind's own keywords; false when the text is none of them.
    virtual bool parseKeyword (const juce::String& text, bool& result) const;
    // The words shared by the on/off kinds. An override of parseKeyword should end by calling
    // this, or the kind loses them.
    bool parsePlainKeyword (const juce::String& text, bool& result) const;
    void store (bool b, bool notify);

    // Holds only 0 or 1; store is the one place that writes it after construction.
    std::atomic<int> value { 0 };
};

// Text "On"/"Off"; accepts "on"/"off" in any letter case.
class StateParameter : public BoolParameter
{
public:
    // Takes its starting text directly and applies it without notifying.
    StateParameter (int index, const juce::String& name, const juce::String& valueText = {});
    StateParameter (const StateParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;
    juce::String getText() const override;

protected:
    bool parseKeyword (const juce::String& text, bool& result) const override;
};

// Text "1"/"0".
class LogicParameter : public BoolParameter
{
public:
    LogicParameter (int index, const juce::String& name);
    LogicParameter (const LogicParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;
    juce::String getText() const override;

protected:
    // Checks the same two texts that getText writes, so a saved text reads back as the same state.
    bool parseKeyword (const juce::String& text, bool& result) const override;
};

// Text "yes"/"no".
class AnswerParameter : public BoolParameter
{
public:
    AnswerParameter (int index, const juce::String& name);
    AnswerParameter (const AnswerParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;
    juce::String getText() const override;

protected:
    bool parseKeyword (const juce::String& text, bool& result) const override;
};

// Free text, guarded by a reader-writer lock (never set from the audio thread).
class StringParameter : public Parameter
{
public:
    StringParameter (int index, const juce::String& name, const juce::String& text = {});
    StringParameter (const StringParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;

    float getValue() const override;
    float getNormalisedValue() const override;
    int getIntValue() const override;
    bool getBoolValue() const override;
    juce::String getText() const override;
    juce::var toVar() const override;

    void setValue (float value, bool notify) override;
    void setNormalisedValue (float normalised, bool notify) override;
    void setIntValue (int value, bool notify) override;
    void setBoolValue (bool value, bool notify) override;
    void setText (const juce::String& text, bool notify) override;
    void setValueFrom (const Parameter& source, bool notify) override;

    // The single path by which the setters above change the text. It compares first, so an equal
    // text neither writes nor notifies.
    void setString (const juce::String& newText, bool notify);

private:
    // Mutable because getText is const and still has to lock.
    mutable juce::ReadWriteLock textLock;
    juce::String text;
};

// Real value in [min, max] with its normalised position along the class's curve (linear here).
class FloatParameter : public Parameter
{
public:
    // The bounds a and b may come in either order; the smaller becomes the minimum. A value
    // outside them is clamped.
    FloatParameter (int index, const juce::String& name, float a, float b, float value);
    FloatParameter (const FloatParameter& other, int index, const juce::String& name);

    Parameter* clone (int index, const juce::String& name) const override;

    float getValue() const override;
    float getNormalisedValue() const override;
    int getIntValue() const override;
    bool getBoolValue() const override;
    juce::String getText() const override;
    juce::var toVar() const override;

    void setValue (float value, bool notify) override;
    void setNormalisedValue (float normalised, bool notify) override;
    void setIntValue (int value, bool notify) override;
    void setBoolValue (bool value, bool notify) override;
    void setText (const juce::String& text, bool notify) override;
    void setValueFrom (const Parameter& source, bool notify) override;

    // True when the value falls as the normalised position rises.
    virtual bool isReversed() const { return false; }
    // A derived curve must override this and valueToNormalised as a pair of inverses. If they
    // disagree, setting by value and setting by position would store different pairs for the same
    // point.
    virtual float normalisedToValue (float normalised) const;
    virtual float valueToNormalised (float value) const;

    float getMin() const noexcept { return minValue; }
    float getMax() const noexcept { return maxValue; }

    static float clampNormalised (float n) noexcept;

protected:
    // Curve classes call this once constructed: the base constructor computed it linearly.
    void initialiseNormalisedFromCurve();
    float clampValue (float v) const noexcept;
    // Expects v and n to be clamped already and to describe the same point, since it checks
    // neither.
    void store (float v, float n, bool notify);

    // Ordered by the constructor, so minValue is never above maxValue for ordinary numbers.
    float minValue;
    float maxValue;
    std::atomic<float> value;
    // Stored rather than computed on demand, so reading a position costs no curve calculation. It
    // is written only when the value changes, or by initialiseNormalisedFromCurve.
    std::atomic<float> normalised;
};
