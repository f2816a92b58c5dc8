-- ardour7-lua latency.lua SESSION-DIR SESSION-NAME: prints the latency each plug-in reports to Ardour.
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (arg[1], arg[2])
if s then
	for r in Session:get_routes ():iter () do
		local i = 0
		while true do
			local p = r:nth_plugin (i)
			if p:isnil () then break end
			print (r:name (), p:name (), "signal_latency", p:signal_latency ())
			i = i + 1
		end
	end
	close_session ()
end
