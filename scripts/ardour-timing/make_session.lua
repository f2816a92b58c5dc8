-- ardour7-lua make_session.lua DIR NAME LV2|VST3: a 48 kHz session with one MIDI track holding the plug-in.
local dir, name, fmt = arg[1], arg[2], arg[3]
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (dir, name, 48000)
assert (s, "no session")
local t = (fmt == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local pi = ARDOUR.LuaAPI.new_plugin_info ("Brumvelt 2", t)
assert (not pi:isnil(), "no plugin info")
local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	true, pi, nil, nil, 1, "drums", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
for tr in tl:iter() do print ("track", tr:name()) end
Session:save_state ("", false, false, false, false, false)
close_session ()
