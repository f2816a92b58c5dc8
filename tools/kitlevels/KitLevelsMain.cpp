// brumvelt_kit_levels: how loud each voice of every factory drum kit is when a musician
// switches kits, and how far each voice's level moves across the kits.

#include "KitLevels.h"

#include <cstdio>
#include <iostream>

using namespace brumvelt_kitlevels;

namespace
{
// Turns the command line into measurement settings and a list of kits, measures them and prints
// how their voices compare. The kits and a temporary folder go to measureKits, whose Table feeds
// both printing functions, with one row per measured kit and one column per voice. Bad arguments
// end the run with 2 before the folder exists. Later problems set the exit status to 1 but let the
// run go on, so that the folder is deleted at the end.
constexpr const char* usage =
    "Usage: brumvelt_kit_levels [options]\n"
    "  --rate HZ        sample rate (default: 48000)\n"
    "  --block N        host block size (default: 512)\n"
    "  --settle S       seconds of silence before each hit (default: 0.5)\n"
    "  --kit NAME       measure this factory kit only (repeatable; default: every factory kit)\n"
    "  --file PATH      measure a kit preset file, or every .bv2dmk file in a folder (repeatable)\n"
    "  --limit DB       exit with 1 when a voice's RMS spread across the kits is above DB\n"
    "  --markdown       print the spread table as Markdown\n"
    "Each kit loads into a fresh instance over the factory default state; each voice is struck\n"
    "alone at velocity 127 and the master output's loudest 400 ms gives the RMS (dBFS) and the\n"
    "K-weighted loudness (BS.1770 weighting, ungated, LUFS).\n";

// Indexed by instrument number, so the order has to follow the instrument numbering and there must
// be an entry for every index below numInstruments.
const char* const codes[] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY" };

// Returns the exit code itself, so main can print the message and leave in one statement. It is
// called only while arguments are parsed, when there is no temporary folder to remove.
int fail (const juce::String& message)
{
    std::cerr << "brumvelt_kit_levels: " << message << "\n" << usage;
    return 2;
}

juce::String cell (double v, int width)
{
    return juce::String (v, 1).paddedLeft (' ', width);
}

void printMatrix (const Table& table, bool loudness, const char* title)
{
    // The name column is 18 characters wide and each voice column 8, here and in the rows below;
    // change them together.
    std::printf ("\n%-18s", title);
    for (auto* c : codes)
        std::printf ("%8s", c);
    std::printf ("\n");

    for (size_t k = 0; k < table.kits.size(); ++k)
    {
        // Longer names are cut to the column width so that they don't push the figures sideways.
        std::printf ("%-18s", table.kits[k].substring (0, 18).toRawUTF8());
        for (const auto& l : table.levels[k])
            std::printf ("%s", cell (Table::valueOf (l, loudness), 8).toRawUTF8());
        std::printf ("\n");
    }
}

void printSpreads (const Table& table, bool markdown)
{
    std::printf ("\n");
    if (markdown)
        std::printf ("| voice | RMS spread | quietest | loudest | K-weighted spread |\n|---|---|---|---|---|\n");
    else
        std::printf ("%-6s%12s   %-26s%-26s%12s\n", "voice", "RMS spread", "quietest (dBFS)", "loudest (dBFS)", "K spread");

    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
    {
        // The RMS figures pick the quietest and loudest kit. The K-weighted call contributes
        // nothing but its spread, whose extremes may belong to other kits.
        const auto s = table.spreadOf (i, false);
        const auto lu = table.spreadOf (i, true);
        // Takes a row number from spreadOf, so the table needs at least one kit; main checks that
        // before printing.
        auto who = [&] (int row)
        {
            return table.kits[(size_t) row] + " " + juce::String (table.levels[(size_t) row][(size_t) i].rmsDb, 1);
        };

        if (markdown)
            std::printf ("| %s | %.1f dB | %s | %s | %.1f LU |\n", codes[i], s.spread, who (s.quietest).toRawUTF8(),
                         who (s.loudest).toRawUTF8(), lu.spread);
        else
            std::printf ("%-6s%9.1f dB   %-26s%-26s%9.1f LU\n", codes[i], s.spread, who (s.quietest).toRawUTF8(),
                         who (s.loudest).toRawUTF8(), lu.spread);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    Settings settings;
    std::vector<Kit> kits;
    // Negative means no limit was given. The parser accepts no minus sign, so an option can't
    // produce this value, and 0 remains a usable limit.
    double limit = -1.0;
    bool markdown = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (juce::String::fromUTF8 (argv[i]));

        if (a == "--help" || a == "-h")
        {
            std::cout << usage;
            return 0;
        }
        // Options without a value have to be handled before the check below, or they would fail as
        // the last argument.
        if (a == "--markdown")
        {
            markdown = true;
            continue;
        }
        if (i + 1 >= argc)
            return fail ("missing value after " + a);

        // Advancing i here makes the loop skip the value on its next turn.
        const juce::String value (juce::String::fromUTF8 (argv[++i]));

        if (a == "--rate")
        {
            settings.rate = value.getDoubleValue();
            // The character test refuses text that the conversion would silently cut short, such
            // as "48000x", which converts to 48000.
            if (! value.containsOnly ("0123456789.") || settings.rate < 22050.0 || settings.rate > 192000.0)
                return fail ("rate must be 22050 to 192000 Hz");
        }
        else if (a == "--block")
        {
            settings.blockSize = value.getIntValue();
            if (! value.containsOnly ("0123456789") || settings.blockSize < 1 || settings.blockSize > 8192)
                return fail ("block size must be 1 to 8192");
        }
        else if (a == "--settle")
        {
            settings.settleSeconds = value.getDoubleValue();
            // An empty value passes the character test and converts to 0, which is in range here,
            // hence the separate test. Without a minus sign only the upper bound needs checking.
            if (! value.containsOnly ("0123456789.") || value.isEmpty() || settings.settleSeconds > 60.0)
                return fail ("settle must be 0 to 60 seconds");
        }
        else if (a == "--kit")
            kits.push_back ({ value, {} });
        else if (a == "--file")
        {
            const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            if (path.isDirectory())
            {
                // Looks in the folder itself, not in its subfolders; sorting keeps the row order
                // independent of the file system.
                auto files = path.findChildFiles (juce::File::findFiles, false, "*.bv2dmk");
                files.sort();
                for (const auto& f : files)
                    kits.push_back ({ f.getFileNameWithoutExtension(), f });
            }
            else if (path.existsAsFile())
                kits.push_back ({ path.getFileNameWithoutExtension(), path });
            else
                return fail ("no such file or folder: " + value);
        }
        else if (a == "--limit")
        {
            limit = value.getDoubleValue();
            if (! value.containsOnly ("0123456789.") || value.isEmpty())
                return fail ("limit must be a number of dB");
        }
        else
            return fail ("unknown option " + a);
    }

    // Picks a name not yet in use, so the recursive delete at the end removes only what this run
    // put there.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("brumvelt-kit-levels", {}, false);
    if (! root.createDirectory())
    {
        std::cerr << "brumvelt_kit_levels: cannot create " << root.getFullPathName() << "\n";
        return 1;
    }

    // The factory kits are a fallback: one --kit or --file entry is enough to leave them out.
    if (kits.empty())
        kits = factoryKits (root, settings);

    int status = 0;

    if (kits.empty())
    {
        std::cerr << "brumvelt_kit_levels: no factory kits found (are the factory packages built?)\n";
        status = 1;
    }
    else
    {
        const auto table = measureKits (kits, root, settings);

        // A kit that fails makes the exit status 1, but the kits that were measured are still
        // printed.
        for (const auto& name : table.failures)
        {
            std::cerr << "brumvelt_kit_levels: not measured: " << name << "\n";
            status = 1;
        }

        if (! table.kits.empty())
        {
            std::printf ("Drum kit levels at %.0f Hz, velocity %d, loudest %.0f ms of each voice alone\n",
                         settings.rate, settings.velocity, windowSeconds * 1000.0);
            printMatrix (table, false, "RMS (dBFS)");
            printMatrix (table, true, "K-weighted (LUFS)");
            printSpreads (table, markdown);

            std::printf ("\nSnare energy above 1 kHz against below (its noise against its body)\n");
            for (size_t k = 0; k < table.kits.size(); ++k)
                std::printf ("%-18s%8.1f dB\n", table.kits[k].substring (0, 18).toRawUTF8(),
                             table.levels[k][BRUMVELT::SD].highOverLowDb);

            // Without a limit the condition ends the loop before the first voice. The comparison
            // uses the unrounded spread: with a limit of 6, a spread of 6.04 dB fails although the
            // table shows 6.0, while exactly 6 passes.
            for (int i = 0; i < BRUMVELT::numInstruments && limit >= 0.0; ++i)
                if (table.spreadOf (i, false).spread > limit)
                {
                    std::printf ("%s spreads more than %.1f dB\n", codes[i], limit);
                    status = 1;
                }
        }
    }

    // Every path that created the folder comes through here, so a new early return above would
    // leave it behind.
    root.deleteRecursively();
    return status;
}
