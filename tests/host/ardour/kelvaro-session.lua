-- Runs inside ardour7-lua (Ardour's headless Lua session host) with the dummy
-- audio backend: creates a session, adds a guitar track, inserts Kelvaro from
-- the scanned VST3 cache, lists and sets its parameters, plays the backend's
-- test signal through it and saves the session. (Ardour 7.3's exporter, driven
-- from Lua, corrupts the heap when it is released, with Ardour's own plug-ins
-- as well, so the sound is checked on the track's meter instead.)
--
-- Every line the driver checks starts with "kelvaro-ardour:"; a failed check
-- ends the script with "kelvaro-ardour: FAIL <reason>".

local sessionDir = os.getenv ("KELVARO_SESSION_DIR") or "/tmp/kelvaro-ardour-session"

local function report (...)
	local parts = { "kelvaro-ardour:" }
	for i = 1, select ("#", ...) do parts[#parts + 1] = tostring (select (i, ...)) end
	print (table.concat (parts, " "))
end

local function fail (reason)
	report ("FAIL " .. reason)
	if Session then close_session () end
	quit ()
	error (reason, 0)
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
local engageControl = -1
for j = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
		local label = plugin:parameter_label (j)
		local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation (proc, control)
		report ("parameter", control, label, "value", ARDOUR.LuaAPI.get_processor_param (proc, control, true),
			"range", descriptor.lower, descriptor.upper)
		if label == "Boost" then boostControl = control end
		if label == "Engage" then engageControl = control end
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
report ("track output peak", level, "dBFS")
if not (level > -60 and level < 40) then fail ("no sound came through Kelvaro") end

-- Disengaged, the pedal passes the dry signal, which the boosted sound is not.
if engageControl < 0 then fail ("no Engage parameter") end
ARDOUR.LuaAPI.set_processor_param (proc, engageControl, 0)
sleep (2)
local dryLevel = track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
report ("disengaged track output peak", dryLevel, "dBFS")
if math.abs (dryLevel - level) < 0.5 then fail ("engaging Kelvaro made no difference") end

Session:save_state ("", false, false, false, false, false)
close_session ()
report ("PASS")
quit ()
