ardour {
	["type"]    = "dsp",
	name        = "Brumvelt Loop Probe",
	category    = "Utility",
	license     = "GPLv2",
	author      = "Brumvelt developers",
	description = [[Passes audio and MIDI through and keeps, per cycle, the transport position, the block length, the MIDI events and the first audio channel in shared memory for loop_play.lua.]]
}

-- Shared memory layout (32-bit words):
--   [0] number of event words written, [1] number of audio samples written,
--   [2] number of loop wraps seen (the transport position moving back while rolling),
--   [3] set by loop_play.lua when it asks the transport to roll,
--   [HEAD, HEAD + EVENTS) records of 4 words, [HEAD + EVENTS, ...) mono audio.
-- Records: 0 = rolling block (transport sample, length, audio index of its first sample),
--          2 = block before the transport rolls, once asked to (Ardour's latency pre-roll:
--              the transport sample stays put while the plug-in already plays), same fields,
--          1 = MIDI event of the block before it (time in the block, status * 65536 + data1 * 256 + data2, 0).
-- Blocks after the first stop are not kept; the writer stops when a region is full.
local HEAD, EVENTS, AUDIO = 8, 131072, 1048576

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (HEAD + EVENTS + AUDIO)
	self:shmem ():clear ()
end

local n_out
local last_end = -1
local rolled = false

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local shm = self:shmem ()
	local head = shm:to_int (0):array ()
	local rolling = Session:transport_rolling ()
	if rolling then
		rolled = true
	elseif rolled or head[4] == 0 then
		return
	end
	local ev = shm:to_int (HEAD):array ()
	local w, a = head[1], head[2]
	local t = Session:transport_sample ()
	if rolling and last_end >= 0 and t < last_end then
		head[3] = head[3] + 1
	end
	if rolling then last_end = t + n_samples end
	if w + 4 > EVENTS or a + n_samples > AUDIO then
		return
	end
	ev[w + 1] = rolling and 0 or 2; ev[w + 2] = t; ev[w + 3] = n_samples; ev[w + 4] = a
	w = w + 4
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib ~= ARDOUR.ChanMapping.Invalid then
		for _, e in pairs (bufs:get_midi (ib):table ()) do
			if w + 4 > EVENTS then break end
			-- event times count from the start of the buffer, which a split cycle runs from offset
			local at = e:time () - offset
			if at >= 0 and at < n_samples then
				local b = e:buffer ():array ()
				local d1 = e:size () > 1 and b[2] or 0
				local d2 = e:size () > 2 and b[3] or 0
				ev[w + 1] = 1; ev[w + 2] = at; ev[w + 3] = b[1] * 65536 + d1 * 256 + d2; ev[w + 4] = 0
				w = w + 4
			end
		end
	end
	local ab = in_map:get (ARDOUR.DataType ("audio"), 0)
	if ab ~= ARDOUR.ChanMapping.Invalid then
		ARDOUR.DSP.copy_vector (shm:to_float (HEAD + EVENTS + a), bufs:get_audio (ab):data (offset), n_samples)
	end
	head[1] = w
	head[2] = a + n_samples
end
