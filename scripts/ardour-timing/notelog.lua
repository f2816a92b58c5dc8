ardour {
	["type"]    = "dsp",
	name        = "Brumvelt Note-on Log",
	category    = "Utility",
	license     = "MIT",
	author      = "Brumvelt developers",
	description = [[Passes everything through and keeps, for each note-on it sees, the cycle's transport sample and the note's place in the cycle (read by loop.lua)]]
}

local capacity = 4000

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 }, }
end

function dsp_init (rate)
	self:shmem ():allocate (1 + capacity * 3)
	self:shmem ():atomic_set_int (0, 0)
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local shm = self:shmem ()
	local log = shm:to_int (1):array ()
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib == ARDOUR.ChanMapping.Invalid then return end
	for _, e in pairs (bufs:get_midi (ib):table ()) do
		local d = e:buffer ():array ()
		if e:size () == 3 and (d[1] & 0xf0) == 0x90 and d[3] > 0 then
			local n = shm:atomic_get_int (0)
			if n < capacity then
				log[n * 3 + 1] = Session:transport_sample ()
				log[n * 3 + 2] = e:time () - offset
				log[n * 3 + 3] = n_samples
				shm:atomic_set_int (0, n + 1)
			end
		end
	end
end
