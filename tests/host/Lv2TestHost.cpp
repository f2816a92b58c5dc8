/*
 * Drives the built LV2 bundle from within a test process, playing the part of a small host on top
 * of lilv. The constructor loads the bundle, instantiates the plug-in, connects its ports to
 * buffers the object owns and activates it; on failure it leaves a text in `error`, and calls that
 * need an instance then give back an empty or failing result. Each run forges the input events,
 * lets the plug-in process one block and decodes what it wrote. State, presets and the editor are
 * reached through the same instance, world and URID table, so URIs mean the same numbers
 * throughout.
 */
#include "Lv2TestHost.h"

#include <dlfcn.h>

#include "lilv/lilv/lilv.h"
#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/presets/presets.h"
#include "lv2/state/state.h"
#include "lv2/time/time.h"
#include "lv2/ui/ui.h"
#include "lv2/midi/midi.h"

#include <cstring>

namespace host_test
{
namespace
{
// The least the bundle asks for (rsz:minimumSize), so that what it writes is seen to fit.
constexpr size_t atomBufferBytes = 45056;

// The object keeps its lilv handles as untyped pointers; these casts give them their types back.
LilvWorld* asWorld (void* w) { return static_cast<LilvWorld*> (w); }
const LilvPlugin* asPlugin (const void* p) { return static_cast<const LilvPlugin*> (p); }
LilvInstance* asInstance (void* i) { return static_cast<LilvInstance*> (i); }

// Frees a node at the end of its scope. It is for nodes the caller owns, such as those from
// lilv_new_uri; one borrowed from a collection would be freed twice. A copy of the guard would do
// the same.
struct NodeGuard
{
    explicit NodeGuard (LilvNode* n) : node (n) {}
    ~NodeGuard() { lilv_node_free (node); }
    LilvNode* node;
};

// What the plug-in's state extension stores, key by key.
struct StoredState
{
    Lv2TestHost* host;
    // The bytes are kept with their length, so nulls inside a value survive. A key stored twice
    // keeps the later value.
    std::map<uint32_t, std::pair<uint32_t, std::string>> values; // key -> (type, bytes)
};
} // namespace

// What the plug-in is told at instantiation. The lists hold pointers to the members beside them,
// so the struct lives on the heap at one address and must outlast the instance.
struct Lv2TestHost::Features
{
    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    int32_t minBlock = 1, maxBlock = 0, sequenceSize = (int32_t) atomBufferBytes;
    int64_t longMaxBlock = 0;
    // The options feature points at this vector's storage, so nothing may be added once that
    // feature is set.
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> list;
};

// The announced block size only changes what the options say; buffers and the check in run() go by
// `maxBlockSize`. A test can thus announce a value that differs from what is really played.
Lv2TestHost::Lv2TestHost (double sampleRate, int maxBlockSize, std::optional<int64_t> announcedMaxBlock)
    : rate (sampleRate), maxBlock (maxBlockSize), features (std::make_unique<Features>())
{
    // With this entry in place the vector's size is the next free URID, so the first URI mapped
    // gets 1.
    uriNames.push_back ({}); // URID 0 is no URI

    auto& f = *features;
    // The callbacks carry this object's address, so it must stay where it is while the plug-in
    // lives.
    f.map = { this, mapCallback };
    f.unmap = { this, unmapCallback };
    const int64_t announced = announcedMaxBlock.value_or (maxBlockSize);
    // A value beyond 32 bits goes out as a Long instead: 2147483647 is still sent as a 4-byte Int,
    // 2147483648 as an 8-byte Long.
    const bool fitsInt = announced >= INT32_MIN && announced <= INT32_MAX;
    f.maxBlock = fitsInt ? (int32_t) announced : 0;
    f.longMaxBlock = announced;
    const auto intType = map (LV2_ATOM__Int);
    // Size and type of each entry must match the variable it points to, as the plug-in reads the
    // value through them. The entry with key 0 and no value ends the list.
    f.options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &f.minBlock },
                  fitsInt ? LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &f.maxBlock }
                          : LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int64_t), map (LV2_ATOM__Long), &f.longMaxBlock },
                  { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &f.sequenceSize },
                  { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    f.mapFeature = { LV2_URID__map, &f.map };
    f.unmapFeature = { LV2_URID__unmap, &f.unmap };
    f.optionsFeature = { LV2_OPTIONS__options, f.options.data() };
    f.boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    f.list = { &f.mapFeature, &f.unmapFeature, &f.optionsFeature, &f.boundedFeature, nullptr };

    world = lilv_world_new();
    auto* w = asWorld (world);
    const juce::File bundle (BRUMVELT_LV2_BUNDLE);
    // The slash at the end matters: lilv takes a bundle's URI as a directory, against which the
    // names in its manifest are resolved.
    NodeGuard bundleUri (lilv_new_file_uri (w, nullptr, (bundle.getFullPathName() + "/").toRawUTF8()));
    // Loading this one bundle, not all that lilv can find, keeps an installed copy of the plug-in
    // out of the test.
    lilv_world_load_bundle (w, bundleUri.node);

    NodeGuard pluginUri (lilv_new_uri (w, BRUMVELT_LV2_URI));
    // The world owns the plug-in description, so it is not freed here and is valid only as long as
    // the world.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w), pluginUri.node);

    if (plugin == nullptr)
    {
        error = "no LV2 plug-in " + juce::String (BRUMVELT_LV2_URI) + " in " + bundle.getFullPathName();
        return;
    }

    const auto* p = asPlugin (plugin);
    const auto numPorts = lilv_plugin_get_num_ports (p);
    // Sized once, ahead of the connections below: the plug-in keeps pointers to single elements,
    // which a later resize could leave dangling.
    controls.resize (numPorts, 0.0f);
    std::vector<float> defaults (numPorts);
    lilv_plugin_get_port_ranges_float (p, nullptr, nullptr, defaults.data());

    NodeGuard audioClass (lilv_new_uri (w, LV2_CORE__AudioPort));
    NodeGuard controlClass (lilv_new_uri (w, LV2_CORE__ControlPort));
    NodeGuard atomClass (lilv_new_uri (w, LV2_ATOM__AtomPort));
    NodeGuard inputClass (lilv_new_uri (w, LV2_CORE__InputPort));
    NodeGuard outputClass (lilv_new_uri (w, LV2_CORE__OutputPort));
    NodeGuard latencyDesignation (lilv_new_uri (w, LV2_CORE__reportsLatency));

    instance = lilv_plugin_instantiate (p, rate, f.list.data());

    if (instance == nullptr)
    {
        error = "the LV2 plug-in did not instantiate";
        return;
    }

    // Both buffers get their final size before their addresses are handed to the plug-in.
    inBuffer.resize (atomBufferBytes);
    outBuffer.resize (atomBufferBytes);
    uint32_t latencyPort = UINT32_MAX;

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (p, i);
        const bool isInput = lilv_port_is_a (p, port, inputClass.node);

        if (lilv_port_is_a (p, port, audioClass.node) && ! isInput)
        {
            audioOutputs.push_back (i);
        }
        else if (lilv_port_is_a (p, port, atomClass.node))
        {
            (isInput ? atomIn : atomOut) = i;
            lilv_instance_connect_port (asInstance (instance), i, isInput ? inBuffer.data() : outBuffer.data());
        }
        else if (lilv_port_is_a (p, port, controlClass.node))
        {
            // lilv reports NaN for a port without a default; such a control starts at 0.
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (asInstance (instance), i, &controls[i]);

            if (! isInput && lilv_port_has_property (p, port, latencyDesignation.node))
                latencyPort = i;
        }
    }

    // All channels are allocated before the first is connected, so the addresses stay put.
    audioBuffers.assign (audioOutputs.size(), std::vector<float> ((size_t) maxBlockSize));

    for (size_t c = 0; c < audioOutputs.size(); ++c)
        lilv_instance_connect_port (asInstance (instance), audioOutputs[c], audioBuffers[c].data());

    // The latency port is named by its symbol in JUCE's description when no property marks it.
    if (latencyPort == UINT32_MAX)
    {
        NodeGuard symbol (lilv_new_string (w, "latency"));

        if (const auto* port = lilv_plugin_get_port_by_symbol (p, symbol.node))
            latencyPort = lilv_port_get_index (p, port);
    }

    // This replaces the connection to the port's slot in `controls`; from here on the plug-in
    // writes its latency to `latency`.
    if (latencyPort != UINT32_MAX)
        lilv_instance_connect_port (asInstance (instance), latencyPort, &latency);

    // Activation comes after the ports are connected and before the first run.
    lilv_instance_activate (asInstance (instance));
}

// The instance goes before the world, which owns the description it was made from. After a failed
// construction only the world is left to free.
Lv2TestHost::~Lv2TestHost()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (asInstance (instance));
        lilv_instance_free (asInstance (instance));
    }

    if (world != nullptr)
        lilv_world_free (asWorld (world));
}

// Gives a URI the same number for the object's whole life; entries are never removed. The lock is
// there because a plug-in may map from several threads. It is not recursive, so no method may call
// this while holding it.
uint32_t Lv2TestHost::map (const char* uri)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    const auto found = uris.find (uri);

    if (found != uris.end())
        return found->second;

    const auto urid = (uint32_t) uriNames.size();
    uriNames.push_back (uri);
    uris.emplace (uri, urid);
    return urid;
}

// Answers null for 0 and for numbers not handed out yet.
const char* Lv2TestHost::unmap (uint32_t urid)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    return urid > 0 && urid < uriNames.size() ? uriNames[urid].c_str() : nullptr;
}

// LV2 takes plain C functions, so the object travels in the handle.
uint32_t Lv2TestHost::mapCallback (void* handle, const char* uri) { return static_cast<Lv2TestHost*> (handle)->map (uri); }
const char* Lv2TestHost::unmapCallback (void* handle, uint32_t urid) { return static_cast<Lv2TestHost*> (handle)->unmap (urid); }

// Plays one block. A block longer than the buffers is refused with an empty result: with a maximum
// of 256, asking for 257 samples returns no audio channels at all. The MIDI events must come in
// ascending frame order, since they are written as given and a sequence has to be sorted by time.
Lv2TestHost::Output Lv2TestHost::run (int numSamples, const Position* position, const std::vector<MidiEvent>& midi)
{
    Output out;

    if (instance == nullptr || numSamples > maxBlock)
        return out;

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &features->map);
    lv2_atom_forge_set_buffer (&forge, inBuffer.data(), inBuffer.size());
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    if (position != nullptr)
    {
        // Frame 0 and ahead of the MIDI events, which keeps the sequence in time order.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_TIME__Position));

        // Only the fields that are set are written, so a test can send a partial position. Each
        // has its own atom type: frame and bar are Long, beat is Double, beatUnit is Int, the rest
        // Float.
        if (position->frame) { lv2_atom_forge_key (&forge, map (LV2_TIME__frame)); lv2_atom_forge_long (&forge, *position->frame); }
        if (position->speed) { lv2_atom_forge_key (&forge, map (LV2_TIME__speed)); lv2_atom_forge_float (&forge, *position->speed); }
        if (position->barBeat) { lv2_atom_forge_key (&forge, map (LV2_TIME__barBeat)); lv2_atom_forge_float (&forge, *position->barBeat); }
        if (position->bar) { lv2_atom_forge_key (&forge, map (LV2_TIME__bar)); lv2_atom_forge_long (&forge, *position->bar); }
        if (position->beat) { lv2_atom_forge_key (&forge, map (LV2_TIME__beat)); lv2_atom_forge_double (&forge, *position->beat); }
        if (position->beatUnit) { lv2_atom_forge_key (&forge, map (LV2_TIME__beatUnit)); lv2_atom_forge_int (&forge, *position->beatUnit); }
        if (position->beatsPerBar) { lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerBar)); lv2_atom_forge_float (&forge, *position->beatsPerBar); }
        if (position->beatsPerMinute) { lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute)); lv2_atom_forge_float (&forge, *position->beatsPerMinute); }

        // Closes the object before the MIDI events follow; left open, it would count their bytes
        // as its own.
        lv2_atom_forge_pop (&forge, &object);
    }

    for (const auto& m : midi)
    {
        lv2_atom_forge_frame_time (&forge, m.frame);
        lv2_atom_forge_atom (&forge, (uint32_t) m.bytes.size(), map (LV2_MIDI__MidiEvent));
        // The write pads to 8 bytes, but the atom's size stays the true one: a 3-byte note takes 8
        // bytes of time, 8 of header, 3 of data and 5 of padding, 24 in all.
        lv2_atom_forge_write (&forge, m.bytes.data(), (uint32_t) m.bytes.size());
    }

    lv2_atom_forge_pop (&forge, &sequence);

    // The output port's capacity, as hosts hand it over.
    auto* outAtom = reinterpret_cast<LV2_Atom*> (outBuffer.data());
    // The header is not counted: 45056 - 8 = 45048 bytes. The plug-in overwrites size and type
    // with its own, so both are set again for each block.
    outAtom->size = (uint32_t) (outBuffer.size() - sizeof (LV2_Atom));
    outAtom->type = map (LV2_ATOM__Chunk);

    // Clears the last block's samples, so a channel the plug-in leaves alone reads as silence.
    for (auto& b : audioBuffers)
        std::fill (b.begin(), b.end(), 0.0f);

    lilv_instance_run (asInstance (instance), (uint32_t) numSamples);

    for (auto& b : audioBuffers)
        out.audio.emplace_back (b.begin(), b.begin() + numSamples);

    // Without a sequence in the buffer there are no events to decode, and the result holds the
    // audio only.
    if (outAtom->type != map (LV2_ATOM__Sequence))
        return out;

    const auto patchSet = map (LV2_PATCH__Set), stateChanged = map (LV2_STATE__StateChanged);
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (outAtom);

    const auto midiEvent = map (LV2_MIDI__MidiEvent);

    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
    {
        if (ev->body.type == midiEvent)
        {
            ++out.numMidiEvents;
            const auto* bytes = reinterpret_cast<const uint8_t*> (&ev->body + 1);

            // The mask drops the channel, so 0x93 counts as 0x90, a note-on. Velocity 0 means
            // note-off and is left out, though the event is in `numMidiEvents`. The size is
            // checked before any byte is read.
            if (ev->body.size >= 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0)
                out.noteOnFrames.push_back ((int) ev->time.frames);

            continue;
        }

        if (! lv2_atom_forge_is_object_type (&forge, ev->body.type))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);

        if (object->body.otype == stateChanged)
            ++out.numStateChanges;

        if (object->body.otype != patchSet)
            continue;

        // Counted before the value is looked at, so the count can exceed the entries in
        // `parameterValues`: a value that is no Float adds none, and a repeated property keeps its
        // last value only.
        ++out.numParameterSets;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // A key the object lacks leaves its pointer null; the final 0 ends the list of queries.
        lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);

        if (property != nullptr && value != nullptr && property->type == map (LV2_ATOM__URID)
            && value->type == map (LV2_ATOM__Float))
            if (const auto* uri = unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body))
                out.parameterValues[uri] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }

    return out;
}

// Collects everything the plug-in stores, then returns the first String value in order of key. The
// result is empty when there is no instance, no state interface or no such value.
juce::String Lv2TestHost::saveState()
{
    if (instance == nullptr)
        return {};

    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (asInstance (instance), LV2_STATE__interface));

    if (iface == nullptr)
        return {};

    StoredState stored { this, {} };
    const LV2_Feature* none[] = { nullptr };
    iface->save (lilv_instance_get_handle (asInstance (instance)),
                 [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status
                 {
                     // Copied at once, as the value's memory is only promised for the duration of
                     // the call.
                     static_cast<StoredState*> (h)->values[key] = { type, std::string (static_cast<const char*> (value), size) };
                     return LV2_STATE_SUCCESS;
                 },
                 &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, none);

    for (const auto& [key, typed] : stored.values)
        if (typed.first == map (LV2_ATOM__String))
            return juce::String::fromUTF8 (typed.second.c_str());

    return {};
}

// Feeds a text back under the plug-in's own state key and returns whether the plug-in reported
// success.
bool Lv2TestHost::restoreState (const juce::String& stateText)
{
    if (instance == nullptr)
        return false;

    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (asInstance (instance), LV2_STATE__interface));

    if (iface == nullptr)
        return false;

    // Holds the text during the whole restore call, because the plug-in is given a pointer into
    // it.
    struct Source
    {
        std::string text;
        uint32_t key, type;
    } source { stateText.toStdString(), map (BRUMVELT_LV2_URI ":StateString"), map (LV2_ATOM__String) };

    const LV2_Feature* none[] = { nullptr };
    // Any other key is answered with null, which the plug-in sees as not stored. The size includes
    // the terminating null, so "abc" is handed over as 4 bytes.
    const auto status = iface->restore (lilv_instance_get_handle (asInstance (instance)),
                                        [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
                                        {
                                            auto* s = static_cast<Source*> (h);

                                            if (key != s->key)
                                                return nullptr;

                                            *size = s->text.size() + 1;
                                            *type = s->type;
                                            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                                            return s->text.c_str();
                                        },
                                        &source, 0, none);
    return status == LV2_STATE_SUCCESS;
}

// Needs the plug-in's description only, so it works even when instantiation failed.
juce::StringArray Lv2TestHost::getPresetLabels()
{
    juce::StringArray labels;

    if (plugin == nullptr)
        return labels;

    auto* w = asWorld (world);
    NodeGuard presetClass (lilv_new_uri (w, LV2_PRESETS__Preset));
    NodeGuard labelPredicate (lilv_new_uri (w, LILV_NS_RDFS "label"));
    auto* presets = lilv_plugin_get_related (asPlugin (plugin), presetClass.node);

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        // A preset's label may stand in a file of its own that loading the bundle only refers to,
        // so the resource is loaded before the label is asked for.
        lilv_world_load_resource (w, preset);
        auto* label = lilv_world_get (w, preset, labelPredicate.node, nullptr);
        // The placeholder keeps one entry per preset and makes a missing label visible.
        labels.add (label != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (label)) : juce::String ("<no label>"));
        lilv_node_free (label);
    }

    lilv_nodes_free (presets);
    return labels;
}

// Returns how many times the editor wrote to a port, or -1 when it could not be opened; 0 means it
// opened and wrote nothing. Each idle round sleeps 5 ms, so 20 rounds take at least 100 ms.
int Lv2TestHost::openAndCloseEditor (void* parentWindow, int idleRounds)
{
    if (instance == nullptr)
        return -1;

    auto* uis = lilv_plugin_get_uis (asPlugin (plugin));
    const LilvUI* ui = nullptr;

    // With several UIs the last one is taken. It is borrowed from `uis`, which is therefore freed
    // at the very end.
    LILV_FOREACH (uis, i, uis)
        ui = lilv_uis_get (uis, i);

    if (ui == nullptr)
    {
        lilv_uis_free (uis);
        return -1;
    }

    auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    auto* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    // RTLD_NOW resolves all functions here, so a missing symbol shows as a failed load and not as
    // a crash later on.
    void* library = dlopen (binaryPath, RTLD_NOW);
    int writes = -1;

    if (library != nullptr)
    {
        using DescriptorFunction = const LV2UI_Descriptor* (*) (uint32_t);

        if (auto getDescriptor = reinterpret_cast<DescriptorFunction> (dlsym (library, "lv2ui_descriptor")))
        {
            if (const auto* descriptor = getDescriptor (0))
            {
                int count = 0;
                LV2_Feature parent { LV2_UI__parent, parentWindow };
                // Gives the editor the running instance itself, which works because both are in
                // this process.
                LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (asInstance (instance)) };
                const LV2_Feature* uiFeatures[] = { &features->mapFeature, &features->unmapFeature, &parent, &access, nullptr };
                LV2UI_Widget widget = nullptr;

                auto handle = descriptor->instantiate (descriptor, BRUMVELT_LV2_URI, bundlePath,
                                                       [] (LV2UI_Controller controller, uint32_t, uint32_t, uint32_t, const void*)
                                                       {
                                                           // The controller is the address of `count`, which
                                                           // outlives the editor.
                                                           ++*static_cast<int*> (controller);
                                                       },
                                                       &count, &widget, uiFeatures);

                if (handle != nullptr)
                {
                    // Both the function and the interface are optional. Without them the loop
                    // below is skipped, and the editor is just opened and closed.
                    const auto* idle = descriptor->extension_data != nullptr
                                           ? static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface))
                                           : nullptr;

                    for (int round = 0; round < idleRounds && idle != nullptr; ++round)
                    {
                        idle->idle (handle);
                        juce::Thread::sleep (5);
                    }

                    descriptor->cleanup (handle);
                    // Read after cleanup, so writes made while closing count too.
                    writes = count;
                }
            }
        }

        // Only after cleanup, whose code lies in this library.
        dlclose (library);
    }

    lilv_free (binaryPath);
    lilv_free (bundlePath);
    lilv_uis_free (uis);
    return writes;
}
} // namespace host_test
