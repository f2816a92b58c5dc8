#pragma once

class SampleRateConstants;

// A 100 ms fade that takes a source out of the mix and back without a click: down to
// silence, a short hold, then up again once the source is wanted back.
class GainFade
{
public:
    enum class State { fadingOut, held, fadingIn, idle };

    explicit GainFade (const SampleRateConstants& constants) : rateConstants (&constants) {}

    // Step and hold from the current rate; the gain and state stay as they are.
    void prepare() noexcept;
    // Back to unity, resting.
    void reset() noexcept;

    void startFadeOut() noexcept;
    // From held: the hold countdown, then the fade-in. A fade-out still running turns
    // round at its current gain, so enabling again never leaves the source silent.
    void startFadeIn() noexcept
    {
        if (state == State::held)
            active = true;
        else if (state == State::fadingOut && active)
            state = State::fadingIn;
    }

    // Advances one sample and returns the gain to apply.
    double processSample() noexcept
    {
        if (active)
        {
            switch (state)
            {
                case State::fadingOut:
                    gain -= step;
                    if (! (gain > 0.0)) { gain = 0.0; state = State::held; active = false; }
                    break;
                case State::held:
                    if (--holdSamples <= 0) state = State::fadingIn;
                    break;
                case State::fadingIn:
                    gain += step;
                    if (gain >= 1.0) { gain = 1.0; active = false; }
                    break;
                case State::idle: break;
            }
        }
        return gain;
    }

    // x[0, n) times the gain of each sample. A resting fade at unity changes nothing (x * 1 is x).
    void process (double* x, int n) noexcept
    {
        if (active || gain != 1.0)
            for (int i = 0; i < n; ++i)
                x[i] *= processSample();
    }

    bool isActive() const noexcept { return active; }
    double getGain() const noexcept { return gain; }
    State getState() const noexcept { return state; }

private:
    static constexpr double fadeTimeMs = 100.0, holdTimeMs = 0.0;

    const SampleRateConstants* rateConstants;
    bool active = false;
    State state = State::idle;
    double gain = 1.0;
    double step = 0.0;
    int holdSamples = 0;
};
