-- luasession loop_play.lua SESSION-DIR SESSION-NAME PASSES OUT-PREFIX
-- Loads a session made by make_session.lua and prepared with a loop range, puts the probe
-- (loop_probe.lua, found through ARDOUR_DATA_PATH's scripts folder) right after the plug-in,
-- plays the loop in real time on the Dummy backend until the transport has wrapped PASSES times
-- (and half a second more), stops, and writes what the probe kept: OUT-PREFIX.txt (the plug-in's
-- latency, the loop range, one line per block and per MIDI event) and OUT-PREFIX.f32 (the first
-- audio channel after the plug-in, 32-bit floats, in the order the blocks were played).
local dir, name, passes, out = arg[1], arg[2], tonumber (arg[3]), arg[4]
local HEAD, EVENTS = 8, 131072

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (dir, name)
assert (s, "cannot load the session")

local route = Session:route_by_name ("drums")
assert (not route:isnil (), "no track 'drums'")
local plugin = route:nth_plugin (0)
assert (not plugin:isnil (), "no plug-in on the track")
local probe = ARDOUR.LuaAPI.new_luaproc (Session, "Brumvelt Loop Probe")
assert (not probe:isnil (), "no probe script (is ARDOUR_DATA_PATH set?)")
-- index 1 among the processors a user sees: right after the plug-in, before the fader
assert (route:add_processor_by_index (probe, 1, nil, true) == 0, "cannot add the probe")
local loop = Session:locations ():auto_loop_location ()
assert (loop, "the session has no loop range")

-- let the instance settle (state, latency) before rolling
ARDOUR.LuaAPI.usleep (1000000)
local shm = probe:to_insert ():plugin (0):to_luaproc ():shmem ()
Session:request_locate (loop:start ():samples (), false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
local head = shm:to_int (0):array ()
head[4] = 1
Session:request_play_loop (true, true)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

local limit = (passes + 3) * (loop:length ():samples () / Session:nominal_sample_rate ()) + 10
local waited = 0
while head[3] < passes and waited < limit do
	ARDOUR.LuaAPI.usleep (20000)
	waited = waited + 0.02
end
ARDOUR.LuaAPI.usleep (500000)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)

local f = assert (io.open (out .. ".txt", "w"))
f:write (string.format ("latency %d\n", plugin:signal_latency ()))
f:write (string.format ("loop %d %d\n", loop:start ():samples (), loop:_end ():samples ()))
f:write (string.format ("block_size %d\n", Session:get_block_size ()))
f:write (string.format ("wraps %d\n", head[3]))
local ev = shm:to_int (HEAD):array ()
local w, i = head[1], 0
while i < w do
	if ev[i + 1] ~= 1 then
		f:write (string.format ("%s %d %d %d\n", ev[i + 1] == 0 and "block" or "preroll", ev[i + 2], ev[i + 3], ev[i + 4]))
	else
		local m = ev[i + 3]
		f:write (string.format ("midi %d %d %d %d\n", ev[i + 2], m // 65536, (m // 256) % 256, m % 256))
	end
	i = i + 4
end
f:close ()

local audio = shm:to_float (HEAD + EVENTS):array ()
local g = assert (io.open (out .. ".f32", "wb"))
local n, chunk = head[2], {}
for k = 1, n do
	chunk[#chunk + 1] = string.pack ("<f", audio[k])
	if #chunk == 4096 or k == n then
		g:write (table.concat (chunk))
		chunk = {}
	end
end
g:close ()
print ("passes", head[3], "blocks written", w // 4, "samples", n)
close_session ()
