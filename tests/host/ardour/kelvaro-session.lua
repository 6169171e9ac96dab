-- Runs inside ardour7-lua (Ardour's headless Lua session host) with the dummy
-- audio backend: creates a session, adds a guitar track, inserts Kelvaro from
-- the scanned VST3 cache, lists and sets its parameters, plays the backend's
-- test signal through it and exports the session.
--
-- Every line the driver checks starts with "kelvaro-ardour:"; a failed check
-- ends the script with "kelvaro-ardour: FAIL <reason>".

local sessionDir = os.getenv ("KELVARO_SESSION_DIR") or "/tmp/kelvaro-ardour-session"
local exportDir = sessionDir .. "-export"
local exportName = "kelvaro-export"
-- Ardour's own "WAV @ session-rate" export preset (16-bit WAV).
local wavPresetId = "75969a1c-3133-4694-864b-a1fa50e43348"

local function report (...)
	local parts = { "kelvaro-ardour:" }
	for i = 1, select ("#", ...) do parts[#parts + 1] = tostring (select (i, ...)) end
	print (table.concat (parts, " "))
end

-- Peak of a 16-bit PCM WAV file as a linear value, or nil when it is not one.
local function wavPeak (path)
	local file = io.open (path, "rb")
	if not file then return nil end
	local data = file:read ("a")
	file:close ()
	if #data < 44 or data:sub (1, 4) ~= "RIFF" or data:sub (9, 12) ~= "WAVE" then return nil end
	local position, peak = 13, 0
	while position + 8 <= #data do
		local id, size = data:sub (position, position + 3), string.unpack ("<I4", data, position + 4)
		if id == "fmt " and string.unpack ("<I2", data, position + 22) ~= 16 then return nil end
		if id == "data" then
			for i = position + 8, math.min (position + 7 + size, #data) - 1, 2 do
				peak = math.max (peak, math.abs (string.unpack ("<i2", data, i)))
			end
			return peak / 32768
		end
		position = position + 8 + size + (size % 2)
	end
	return nil
end

local function fail (reason)
	report ("FAIL " .. reason)
	if Session then close_session () end
	quit ()
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend or backend:isnil () then fail ("no dummy backend") end
-- A sine on every capture port stands in for a guitar plugged into the interface.
backend:set_device_name ("Sine Wave")
backend:set_sample_rate (48000)
backend:set_buffer_size (512)
if AudioEngine:start (false) ~= 0 or not AudioEngine:running () then fail ("audio engine did not start") end

local session = create_session (sessionDir, "kelvaro", 48000)
if not session then fail ("no session") end

-- Only safe once a session exists: before it Ardour's plug-in list crashes.
local listed = false
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.name == "Kelvaro" and p.type == ARDOUR.PluginType.VST3 then
		report ("listed", p.name, "by", p.creator, "id", p.unique_id)
		listed = true
	end
end
if not listed then fail ("Kelvaro is not in Ardour's plug-in list") end

local tracks = Session:new_audio_track (1, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tracks:size () ~= 1 then fail ("no track") end
local track = tracks:front ()

local proc = ARDOUR.LuaAPI.new_plugin (Session, "Kelvaro", ARDOUR.PluginType.VST3, "")
if proc:isnil () then fail ("Kelvaro could not be instantiated") end
if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("Kelvaro could not be inserted") end
report ("inserted", proc:display_name (), "on", track:name ())

local plugin = proc:to_insert ():plugin (0)
local control = 0
local boostControl = -1
for j = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
		local label = plugin:parameter_label (j)
		local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation (proc, control)
		report ("parameter", control, label, "value", ARDOUR.LuaAPI.get_processor_param (proc, control, true),
			"range", descriptor.lower, descriptor.upper)
		if label == "Boost" then boostControl = control end
	end
	if plugin:parameter_is_control (j) then control = control + 1 end
end
if boostControl < 0 then fail ("no Boost parameter") end

local _, _, boostDescriptor = ARDOUR.LuaAPI.plugin_automation (proc, boostControl)
local boostTarget = boostDescriptor.lower + 0.9 * (boostDescriptor.upper - boostDescriptor.lower)
if not ARDOUR.LuaAPI.set_processor_param (proc, boostControl, boostTarget) then fail ("Boost could not be set") end
report ("set Boost to", (ARDOUR.LuaAPI.get_processor_param (proc, boostControl, true)))

-- Listen to the input, so the backend's signal runs through the plug-in.
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
proc:activate ()
Session:request_transport_speed (1.0, ARDOUR.TransportRequestSource.TRS_UI)
sleep (3)
local level = track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
report ("track output peak", level, "dBFS")
if not (level > -60 and level < 40) then fail ("no sound came through Kelvaro") end

-- Two seconds of the session through Ardour's exporter (freewheeling, so the
-- plug-in also runs faster than real time).
os.execute ("mkdir -p '" .. exportDir .. "'")
local export = Session:simple_export ()
if not export:set_preset (wavPresetId) then fail ("no WAV export preset") end
export:set_name (exportName)
export:set_folder (exportDir)
export:set_range (0, 2 * 48000)
if not export:run_export () then fail ("export failed") end
local exportedPeak = wavPeak (exportDir .. "/" .. exportName .. ".wav")
if not exportedPeak then fail ("no exported WAV file") end
report ("exported peak", exportedPeak)
if exportedPeak < 0.001 or exportedPeak > 1 then fail ("the export holds no sound") end

Session:save_state ("", false, false, false, false, false)
close_session ()
report ("PASS")
quit ()
