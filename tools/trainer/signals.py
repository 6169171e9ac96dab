"""The trainer's own input signals, generated from a seed (48 kHz mono float).

- training: about 90 s of log sweeps, pink-noise bursts, plucked-string notes and strummed
  chords, each event at a peak level drawn from -32 to -2 dBFS, in a seeded random order;
- validation: about 12 s of other plucked notes and chords (own random stream, pitches a
  quarter tone away from every training pitch), never seen in training;
- check: a fixed guitar-like phrase at -18 dBFS peak, for the level and distortion curve;
- tones (training) and validation tones: held notes the mixed material lacks (steady tones,
  slow swells and decaying notes, 80 Hz - 1.5 kHz fundamentals, -40 to 0 dBFS), each stretch
  from its own random stream.
Every signal starts with half a second of silence, so the circuit starts at rest.
"""
import numpy as np
import scipy.signal as ss

SR = 48000
LEVEL_RANGE_DB = (-32.0, -2.0)
LEAD_SILENCE = SR // 2


def _fade(x, ms=5.0):
    n = min(int(SR * ms / 1000), len(x) // 2)
    if n > 0:
        w = 0.5 - 0.5 * np.cos(np.pi * np.arange(n) / n)
        x[:n] *= w
        x[-n:] *= w[::-1]
    return x


def _to_peak(x, db):
    p = np.max(np.abs(x))
    return x * (10 ** (db / 20) / p) if p > 0 else x


def log_sweep(rng, duration):
    t = np.arange(int(duration * SR)) / SR
    f0, f1 = 20.0, 20000.0
    k = np.log(f1 / f0)
    phase = 2 * np.pi * f0 * duration / k * (np.exp(t / duration * k) - 1)
    return _fade(np.sin(phase + rng.uniform(0, 2 * np.pi)), 10)


def pink_noise(rng, duration):
    n = int(duration * SR)
    spec = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / SR)
    f[0] = f[1]
    spec /= np.sqrt(f)
    spec[f < 20] = 0
    return _fade(np.fft.irfft(spec, n), 10)


def pluck(rng, midi, duration, n=None):
    """Karplus-Strong string with a pluck-position comb and a soft body low-pass."""
    f0 = 440.0 * 2 ** ((midi - 69) / 12)
    n = int(duration * SR) if n is None else n
    period = SR / f0
    delay = int(np.floor(period - 0.5))
    excite_len = max(delay, 2)
    burst = rng.uniform(-1, 1, excite_len)
    pos = int(excite_len * rng.uniform(0.1, 0.3))
    if pos > 0:
        burst[pos:] -= burst[:-pos].copy()
    brightness = rng.uniform(0.3, 0.9)
    burst = ss.lfilter([brightness], [1, -(1 - brightness)], burst)
    x = np.zeros(max(n, excite_len))
    x[:excite_len] = burst
    rho = 0.5 * (0.996 + 0.0035 * rng.uniform())  # decay per period
    a = np.zeros(delay + 2)
    a[0] = 1.0
    a[delay] = -rho
    a[delay + 1] = -rho
    y = ss.lfilter([1.0], a, x)
    b, a2 = ss.butter(2, min(rng.uniform(3000, 9000), 0.45 * SR) / (SR / 2))
    y = ss.lfilter(b, a2, y)
    env = np.ones(n)
    rel = min(int(0.05 * SR), n)
    env[-rel:] = np.linspace(1, 0, rel)
    return y[:n] * env


CHORD_SHAPES = [[0, 7, 12, 16, 19, 24], [0, 7, 12, 15, 19, 24], [0, 7, 10, 16, 19],
                [0, 5, 10, 15, 19, 24], [0, 7, 12], [0, 4, 7, 12], [0, 7, 14, 16, 19]]


def chord(rng, root, duration, pitch_offset=0.0):
    shape = CHORD_SHAPES[rng.integers(len(CHORD_SHAPES))]
    n = int(duration * SR)
    y = np.zeros(n)
    strum = rng.uniform(0.004, 0.03) * (1 if rng.uniform() < 0.7 else -1)
    order = range(len(shape)) if strum > 0 else range(len(shape) - 1, -1, -1)
    for j, i in enumerate(order):
        start = int(abs(strum) * j * SR)
        if start >= n:
            break
        y[start:] += pluck(rng, root + shape[i] + pitch_offset, 0, n - start)
    return y


def _note_events(rng, count, pitch_offset):
    events = []
    for _ in range(count):
        if rng.uniform() < 0.45:
            root = rng.integers(40, 58)
            events.append(chord(rng, root, rng.uniform(1.0, 2.6), pitch_offset))
        else:
            midi = rng.integers(40, 89) + pitch_offset
            events.append(pluck(rng, midi, rng.uniform(0.3, 1.4)))
    return events


def _assemble(rng, events, gap_range=(0.02, 0.25)):
    parts = [np.zeros(LEAD_SILENCE)]
    for e in events:
        db = rng.uniform(*LEVEL_RANGE_DB)
        parts.append(_to_peak(e, db))
        parts.append(np.zeros(int(rng.uniform(*gap_range) * SR)))
    return np.concatenate(parts).astype(np.float32)


def training_signal(seed):
    rng = np.random.default_rng(seed)
    events = [log_sweep(rng, rng.uniform(2.0, 3.5)) for _ in range(6)]
    events += [pink_noise(rng, rng.uniform(0.3, 0.8)) for _ in range(18)]
    events += _note_events(rng, 46, 0.0)
    order = rng.permutation(len(events))
    return _assemble(rng, [events[i] for i in order])


def validation_signal(seed):
    rng = np.random.default_rng(seed + 7919)
    return _assemble(rng, _note_events(rng, 10, 0.5))


def check_signal():
    """Fixed guitar-like phrase at -18 dBFS peak (independent of the training seed)."""
    rng = np.random.default_rng(20260101)
    parts = [np.zeros(LEAD_SILENCE)]
    for e in [chord(rng, 40, 2.0), pluck(rng, 57, 0.8), pluck(rng, 64, 0.8), chord(rng, 45, 2.0),
              pluck(rng, 69, 0.6), pluck(rng, 76, 0.6)]:
        parts.append(e)
    x = np.concatenate(parts)
    return _to_peak(x, -18.0).astype(np.float32)


# ---------------------------------------------------------------- held notes
# The mixed material passes each frequency quickly (sweeps) or lets it decay within a second
# (plucks), so nothing in it holds a note: the models had no reason to stay clean on a steady
# tone. These stretches hold notes the way a player does: a steady tone, a slow swell (a volume
# pedal or the guitar's own volume knob), a long decaying note.

TONE_HZ_RANGE = (80.0, 1500.0)
TONE_LEVEL_RANGE_DB = (-40.0, 0.0)


def _partials(rng, f0, t):
    """A pure sine most of the time (what the distortion check plays), otherwise a few soft
    harmonics as a held string has them."""
    phase = rng.uniform(0, 2 * np.pi)
    x = np.sin(2 * np.pi * f0 * t + phase)
    if rng.uniform() < 0.35:
        for h in range(2, 2 + rng.integers(1, 5)):
            if f0 * h < 0.45 * SR:
                x += rng.uniform(0.05, 0.5) / h * np.sin(2 * np.pi * f0 * h * t + rng.uniform(0, 2 * np.pi))
    return x


def held_note(rng, kind):
    """One held note of `kind` ("steady", "swell" or "decay") with its own pitch and length,
    normalised to unit peak (the level is set when the stretch is assembled)."""
    f0 = float(np.exp(rng.uniform(*np.log(TONE_HZ_RANGE))))
    duration = rng.uniform(1.0, 2.5) if kind == "steady" else rng.uniform(1.5, 3.0)
    t = np.arange(int(duration * SR)) / SR
    x = _partials(rng, f0, t)
    if kind == "swell":
        rise = rng.uniform(0.4, 0.9) * duration
        env = np.minimum(t / rise, 1.0) ** 2
        env = np.minimum(env, np.clip((duration - t) / (0.15 * duration), 0, 1))
        x *= env
    elif kind == "decay":
        x *= np.exp(-t / rng.uniform(0.3, 1.5))
    x = _fade(x, 10)
    return x / np.max(np.abs(x))


def _held_notes(rng, count):
    kinds = ["steady", "swell", "decay"]
    return [held_note(rng, kinds[i % 3]) for i in rng.permutation(count)]


def _assemble_held(rng, events):
    parts = [np.zeros(LEAD_SILENCE)]
    for e in events:
        parts.append(e * 10 ** (rng.uniform(*TONE_LEVEL_RANGE_DB) / 20))
        parts.append(np.zeros(int(rng.uniform(0.05, 0.3) * SR)))
    return np.concatenate(parts).astype(np.float32)


def tone_signal(seed):
    """About 80 s of held notes for training, from the training seed."""
    rng = np.random.default_rng(seed + 104729)
    return _assemble_held(rng, _held_notes(rng, 42))


def validation_tone_signal(seed):
    """About 25 s of other held notes, from their own random stream, never seen in training."""
    rng = np.random.default_rng(seed + 130363)
    return _assemble_held(rng, _held_notes(rng, 13))


# ---------------------------------------------------------------- bin-exact sines
# A held-note segment scored by its ESR weighs the fundamental's error: a model can lower it by
# matching the note's level and phase more closely while its spurious harmonics grow. These
# stretches hold pure sines whose frequencies are whole multiples of SR / SINE_WINDOW, so every
# window of SINE_WINDOW samples of their steady part holds whole periods and its spectrum shows
# each harmonic in exactly one bin, with no window function to smear it. The trainer scores
# those bins directly (harmonics.py).

SINE_WINDOW = 4096
SINE_SETTLE = SR // 4      # longer than the model's receptive field and the circuit's settling
SINE_STEADY = SR // 4      # the part the windows are taken from
SINE_RAMP = SR // 200
SINE_LEVEL_RANGE_DB = (-46.0, -4.0)
SINE_HZ_RANGE = (200.0, 1600.0)  # most tones; the rest from LOW_SINE_HZ_RANGE
LOW_SINE_HZ_RANGE = (80.0, 200.0)
LOW_SINE_SHARE = 0.2


def _sine_tones(rng, count, level_range, hz_range, low_share):
    """count held sines with random bins, levels and phases: (signal, [(start of the steady
    part, bin, level dB)]). A tone ramps up, settles, holds, and ramps down after its steady
    part, so every window taken there holds the steady tone alone."""
    bin_hz = SR / SINE_WINDOW
    n = SINE_SETTLE + SINE_STEADY + SINE_RAMP
    t = np.arange(n) / SR
    ramp = 0.5 - 0.5 * np.cos(np.pi * np.arange(SINE_RAMP) / SINE_RAMP)
    parts, table, pos = [np.zeros(LEAD_SILENCE)], [], LEAD_SILENCE
    for _ in range(count):
        lo, hi = LOW_SINE_HZ_RANGE if rng.uniform() < low_share else hz_range
        k = int(np.clip(round(np.exp(rng.uniform(np.log(lo), np.log(hi))) / bin_hz),
                        np.ceil(lo / bin_hz), np.floor(hi / bin_hz)))
        db = float(rng.uniform(*level_range))
        x = 10 ** (db / 20) * np.sin(2 * np.pi * k * bin_hz * t + rng.uniform(0, 2 * np.pi))
        x[:SINE_RAMP] *= ramp
        x[-SINE_RAMP:] *= ramp[::-1]
        gap = int(rng.uniform(0.03, 0.08) * SR)
        parts += [x, np.zeros(gap)]
        table.append((pos + SINE_SETTLE, k, db))
        pos += n + gap
    return np.concatenate(parts).astype(np.float32), table


def sine_tones(seed):
    """About 90 s of held bin-exact sines for training, and their table."""
    return _sine_tones(np.random.default_rng(seed + 155921), 160, SINE_LEVEL_RANGE_DB,
                       SINE_HZ_RANGE, LOW_SINE_SHARE)


def validation_sine_tones(seed):
    """Held bin-exact sines for choosing the weights to keep, from their own random stream:
    every one where the steady-tone goal applies (250 Hz - 1.5 kHz, -40 to -12 dBFS)."""
    return _sine_tones(np.random.default_rng(seed + 181081), 48, (-40.0, -12.0), (250.0, 1500.0), 0.0)
