// brumvelt_render: renders every voice, and a short pattern through the whole engine, to
// 24-bit WAV files for listening and comparing between sample rates and builds.

#include "RenderChain.h"

#include "frame/DrumMachine.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Renders each drum voice and one pattern to WAV files at every requested sample rate.
// parseArguments fills an Options, and main then prepares one Pattern and one parameter table that
// all renders share. Each finished Render goes through write, which checks it, saves it and prints
// a summary line. A file that fails doesn't stop the others but turns the exit status to 1, while
// bad arguments give 2.
constexpr const char* usage =
    "Usage: brumvelt_render [options]\n"
    "  --out DIR         output folder (default: brumvelt-render)\n"
    "  --rates LIST      comma-separated sample rates in Hz or kHz (default: 44100,48000,96000)\n"
    "  --seconds S       length of every file (default: 6); a voice file holds four hits\n"
    "                    at velocities 1, 0.75, 0.5 and 0.25, S/4 apart\n"
    "  --bpm B           pattern tempo (default: 120)\n"
    "  --pattern FILE    play this pattern file instead of the built-in beat\n"
    "  --float           write 32-bit floating-point files (peaks above full scale kept)\n"
    "  --seed N          reseed the noise, reverb and bit-crusher sources (default: their own seeds)\n"
    "Writes <code>_<rate>.wav for BD SD LT HT CH OH CY and pattern_<rate>.wav per rate.\n";

// The initial values are the defaults that the usage text promises, so the two have to change
// together.
struct Options
{
    juce::File folder { juce::File::getCurrentWorkingDirectory().getChildFile ("brumvelt-render") };
    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    brumvelt_render::Settings settings;
    // Stays a default-constructed File unless --pattern is given, which is how main knows to use
    // the built-in beat.
    juce::File patternFile;
    int bits = 24;
};

// Returns false so that parseArguments can report and give up in one statement; main turns that
// into exit code 2.
bool fail (const juce::String& message)
{
    std::cerr << "brumvelt_render: " << message << "\n" << usage;
    return false;
}

// Accepts digits with at most one point, so signs and exponents are refused, and leaves out
// untouched on failure. The first and last point share an index when there is one point or none
// (-1 for both); "1.2.3" gives 1 and 3 and is refused.
bool parseNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return false;
    out = t.getDoubleValue();
    return true;
}

bool parseArguments (const juce::StringArray& args, Options& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help" || a == "-h")
        {
            std::cout << usage;
            // Ends the process here because a false return would mean an error and true would
            // start the renders.
            std::exit (0);
        }
        if (a == "--float")
        {
            o.bits = 32;
            continue;
        }
        if (i + 1 >= args.size())
            return fail ("missing value after " + a);

        const auto value = args[++i];
        double number = 0.0;

        if (a == "--out")
            o.folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (a == "--pattern")
            o.patternFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (a == "--rates")
        {
            // The given list replaces the default rates, and a repeated --rates replaces the
            // earlier one.
            o.rates.clear();
            for (auto item : juce::StringArray::fromTokens (value, ",", {}))
            {
                if (! parseNumber (item, number))
                    return fail ("not a rate: " + item);
                // 44.1 becomes 44100, while 1000 and above is taken as Hz. The range check has to
                // follow this step: 500 becomes 500000 and is refused.
                if (number < 1000.0)
                    number *= 1000.0;   // given in kHz
                if (number < SampleRateConstants::minimumRate || number > SampleRateConstants::maximumRate)
                    return fail ("rate outside 22050..192000 Hz: " + item);
                o.rates.push_back (number);
            }
            if (o.rates.empty())
                return fail ("no rates given");
        }
        else if (a == "--seconds")
        {
            if (! parseNumber (value, number) || number < 0.1 || number > 600.0)
                return fail ("seconds must be 0.1 to 600");
            o.settings.seconds = number;
        }
        else if (a == "--bpm")
        {
            if (! parseNumber (value, number) || number < 20.0 || number > 999.0)
                return fail ("bpm must be 20 to 999");
            o.settings.bpm = number;
        }
        else if (a == "--seed")
        {
            // The length test comes before the conversion, so at most ten digits reach it and they
            // fit in 64 bits. Ten digits can still exceed 32 bits, as 9999999999 does, which the
            // last comparison catches.
            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 10
                || value.getLargeIntValue() > 0xffffffffLL)
                return fail ("seed must be 0 to 4294967295");
            // The seed is optional, so --seed 0 counts as a seed and is not the same as leaving
            // the option out.
            o.settings.seed = (std::uint32_t) value.getLargeIntValue();
        }
        else
            return fail ("unknown option " + a);
    }
    return true;
}

bool write (const brumvelt_render::Render& render, const juce::File& file, int bits)
{
    juce::String error;
    // Has to come before the peak is used: std::max in peak() keeps the old value when compared
    // with a NaN, so a NaN would go unnoticed there. Nothing is written in this case.
    if (! render.allFinite())
    {
        std::cerr << "brumvelt_render: non-finite samples in " << file.getFileName() << "\n";
        return false;
    }
    if (! brumvelt_render::writeWav (render, file, error, bits))
    {
        std::cerr << "brumvelt_render: " << error << "\n";
        return false;
    }

    const double peak = render.peak();
    // The peak starts at 0 and only grows, so this holds when every sample is zero. The file has
    // already been written by then, but it counts as a failure.
    if (! (peak > 0.0))
    {
        // An empty voice slot (a library built without the voices) renders nothing.
        std::cerr << "brumvelt_render: " << file.getFileName() << " is silent\n";
        return false;
    }
    // The level is relative to full scale at 1.0, so a peak of 0.5 prints as -6.0 dBFS. The
    // clipping note is for integer files only, since floating point keeps larger values.
    std::cout << file.getFileName() << "  " << render.audio.getNumSamples() << " samples, peak "
              << juce::String (juce::Decibels::gainToDecibels (peak, -200.0), 1) << " dBFS, "
              << render.hits.size() << " hits, latency " << render.latency << " samples compensated"
              << (peak > 1.0 && bits < 32 ? "  (clipped in the file; --float keeps it)" : "") << "\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (! parseArguments (args, options))
        return 2;

    Pattern pattern;
    if (options.patternFile != juce::File())
    {
        // The pattern is loaded before the output folder is created, so an unreadable file leaves
        // no empty folder.
        const auto result = pattern.loadFromFile (options.patternFile);
        if (result.failed())
        {
            std::cerr << "brumvelt_render: cannot read pattern " << options.patternFile.getFullPathName()
                      << ": " << result.getErrorMessage() << "\n";
            return 1;
        }
    }
    else
        brumvelt_render::makeDemoPattern (pattern);

    if (! options.folder.createDirectory())
    {
        std::cerr << "brumvelt_render: cannot create " << options.folder.getFullPathName() << "\n";
        return 1;
    }

    // Built once and passed to the renders as const, so every file starts from the same default
    // values.
    const auto parameters = brumvelt_render::makeDefaultParameters();
    bool ok = true;

    for (double rate : options.rates)
    {
        const auto rateText = juce::String (juce::roundToInt (rate));

        for (int k = 0; k < BRUMVELT::numInstruments; ++k)
        {
            const auto file = options.folder.getChildFile (DrumMachine::getInstrumentCode (k) + "_" + rateText + ".wav");
            // write stands before && ok on purpose: the other way round, one failure would skip
            // all later renders.
            ok = write (brumvelt_render::renderVoice (k, rate, *parameters, options.settings), file, options.bits) && ok;
        }

        const auto file = options.folder.getChildFile ("pattern_" + rateText + ".wav");
        ok = write (brumvelt_render::renderPattern (pattern, rate, *parameters, options.settings), file, options.bits) && ok;
    }

    std::cout << "Wrote to " << options.folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
