"""Steady-tone check: harmonic distortion and level of a model on held sines, beside the circuit's.

A held note is where a guitarist hears spurious distortion first, and a mixed-material ESR hides
it. Each sine is held for 0.8 s (0.3 s to settle, then 0.5 s measured through a Hann window:
the steady state, at a cost the check can pay for 19 slots) and followed by a short silence; all of them run as one signal, through the circuit and the model
alike, so both start every tone from the same state.

THD: harmonics 2 to 7 against the fundamental (energy within a few bins of each), in dB.
Level: RMS of the measured stretch without its mean (an offset is inaudible, and at -40 dBFS a
model's offset of 2e-4 alone moved the figure by 0.1 dB), model minus circuit, in dB.

Goal, at fundamentals from 250 Hz to 1.5 kHz and input levels from -40 to -12 dBFS (below
250 Hz this treble booster cuts the fundamental by 20-40 dB; those points and the -6 dBFS ones
are shown without a goal):
- where the circuit is clean (THD below -60 dB), the model's THD is at most -40 dB;
- where the circuit distorts (THD above -40 dB), the model's is within 3 dB of it;
- the level is within 0.3 dB of the circuit's.
"""
import numpy as np

SR = 48000
FREQS = [82.0, 110.0, 165.0, 250.0, 330.0, 500.0, 750.0, 1000.0, 1500.0]
LEVELS_DB = [-40.0, -30.0, -24.0, -18.0, -12.0, -6.0]
GOAL_FREQS = (250.0, 1500.0)
GOAL_LEVELS_DB = (-40.0, -12.0)
SETTLE = SR * 3 // 10
MEASURE = SR // 2
FADE = SR // 200  # after the measured stretch, so the tone ends without a click
GAP = SR // 10
LEAD = SR // 2
HARMONICS = range(2, 8)
BINS_AROUND = 3  # a Hann window spreads a partial over +-2 bins

CLEAN_THD_DB = -60.0    # the circuit counts as clean below this
CLEAN_GOAL_DB = -40.0   # ... and then the model's THD must be at most this
DISTORTED_THD_DB = -40.0  # the circuit counts as distorting above this
DISTORTED_TOL_DB = 3.0  # ... and then the model's THD must be this close to it
LEVEL_TOL_DB = 0.3


def points():
    """(frequency, level) of every tone, in the order they are played."""
    return [(f, l) for l in LEVELS_DB for f in FREQS]


def tone_signal():
    """The check signal: every point's sine (sine phase from zero), with silences between."""
    t = np.arange(SETTLE + MEASURE + FADE) / SR
    parts = [np.zeros(LEAD)]
    for f, l in points():
        x = 10 ** (l / 20) * np.sin(2 * np.pi * f * t)
        x[-FADE:] *= np.linspace(1, 0, FADE)
        parts += [x, np.zeros(GAP)]
    return np.concatenate(parts).astype(np.float32)


def measured_stretches(y):
    """The measured 1.5 s of each tone of a rendered check signal."""
    out = []
    pos = LEAD
    for _ in points():
        out.append(np.asarray(y[pos + SETTLE:pos + SETTLE + MEASURE], np.float64))
        pos += SETTLE + MEASURE + FADE + GAP
    return out


def _band_energy(spec, k):
    lo, hi = max(int(round(k)) - BINS_AROUND, 0), int(round(k)) + BINS_AROUND + 1
    return float(np.sum(spec[lo:hi]))


def thd_and_level(seg, f0):
    """(THD dB, RMS level dB) of one measured stretch with fundamental f0."""
    w = np.hanning(len(seg))
    spec = np.abs(np.fft.rfft(seg * w)) ** 2
    bin_hz = SR / len(seg)
    fund = _band_energy(spec, f0 / bin_hz)
    harm = sum(_band_energy(spec, h * f0 / bin_hz) for h in HARMONICS if h * f0 < SR / 2)
    thd = 10 * np.log10((harm + 1e-300) / (fund + 1e-300))
    level = 10 * np.log10(np.var(seg) + 1e-30)  # an offset is no part of the tone's level
    return float(max(thd, -200.0)), float(level)


def measure(y):
    """[(freq, level_in, thd, level_out)] of a rendered check signal."""
    return [(f, l) + thd_and_level(seg, f) for (f, l), seg in zip(points(), measured_stretches(y))]


def in_goal_range(f, l):
    return GOAL_FREQS[0] <= f <= GOAL_FREQS[1] and GOAL_LEVELS_DB[0] <= l <= GOAL_LEVELS_DB[1]


def judge(model_thd, circuit_thd, level_diff):
    """(THD within goal, level within goal) of one point, for a point in the goal range."""
    if circuit_thd < CLEAN_THD_DB:
        thd_ok = model_thd <= CLEAN_GOAL_DB
    elif circuit_thd > DISTORTED_THD_DB:
        thd_ok = abs(model_thd - circuit_thd) <= DISTORTED_TOL_DB
    else:
        thd_ok = True  # between clean and distorting: no THD goal
    return thd_ok, abs(level_diff) <= LEVEL_TOL_DB


def compare(model_y, circuit_y):
    """Per point: dict(freq, level, thd, circuit_thd, level_diff, goal, thd_ok, level_ok)."""
    rows = []
    for (f, l, thd, lev), (_, _, cthd, clev) in zip(measure(model_y), measure(circuit_y)):
        goal = in_goal_range(f, l)
        thd_ok, level_ok = judge(thd, cthd, lev - clev) if goal else (True, True)
        rows.append(dict(freq=f, level=l, thd=thd, circuit_thd=cthd, level_diff=lev - clev,
                         goal=goal, thd_ok=thd_ok, level_ok=level_ok))
    return rows


def worst_margin(rows):
    """How far the worst goal point is from its goal, in dB (<= 0 when every point meets it)."""
    worst = -np.inf
    for r in rows:
        if not r["goal"]:
            continue
        if r["circuit_thd"] < CLEAN_THD_DB:
            worst = max(worst, r["thd"] - CLEAN_GOAL_DB)
        elif r["circuit_thd"] > DISTORTED_THD_DB:
            worst = max(worst, abs(r["thd"] - r["circuit_thd"]) - DISTORTED_TOL_DB)
        worst = max(worst, abs(r["level_diff"]) - LEVEL_TOL_DB)
    return float(worst)


def format_slot(gain, rows):
    """A grid for one slot: a row per frequency, a column per level; each cell is
    'model THD (circuit THD) level difference', '!' after a figure outside its goal and '*'
    before a point without a goal."""
    by = {(r["freq"], r["level"]): r for r in rows}
    lines = ["gain %.1f: THD dB model (circuit) / level difference dB; * no goal, ! outside the goal" % gain,
             "| Hz | " + " | ".join("%+.0f dBFS" % l for l in LEVELS_DB) + " |",
             "|---|" + "---|" * len(LEVELS_DB)]
    for f in FREQS:
        cells = []
        for l in LEVELS_DB:
            r = by[(f, l)]
            cells.append("%s%.1f (%.1f)%s / %+.2f%s" % (
                "" if r["goal"] else "*", r["thd"], r["circuit_thd"], "" if r["thd_ok"] else " !",
                r["level_diff"], "" if r["level_ok"] else " !"))
        lines.append("| %.0f | %s |" % (f, " | ".join(cells)))
    return "\n".join(lines)


def summary(rows):
    """Figures of one slot for the summary table."""
    goal = [r for r in rows if r["goal"]]
    clean = [r for r in goal if r["circuit_thd"] < CLEAN_THD_DB]
    dist = [r for r in goal if r["circuit_thd"] > DISTORTED_THD_DB]
    return dict(
        failing=sum(1 for r in goal if not (r["thd_ok"] and r["level_ok"])), points=len(goal),
        worst_clean_thd=max((r["thd"] for r in clean), default=None),
        worst_dist_error=max((abs(r["thd"] - r["circuit_thd"]) for r in dist), default=None),
        worst_level=max(abs(r["level_diff"]) for r in goal),
        margin=worst_margin(rows))
