"""The harmonic loss and score of stage 7, on held bin-exact sines (signals.sine_tones).

A window of SINE_WINDOW samples from the steady part of such a tone holds whole periods, and the
model has no state beyond its receptive field, so the model's output there is periodic too: its
spectrum, without a window function, puts the fundamental in one bin and every harmonic (and
every harmonic folded back from above Nyquist) in bins of their own. The loss compares model
and circuit bin by bin; the score judges each validation tone by the steady-tone goal.
"""
import numpy as np
import torch

import nam_a2
import signals
import tone_check

WINDOW = signals.SINE_WINDOW


def windows(x, y, table, picks, offsets):
    """Input windows (with the receptive field before them), target windows and bins of the
    tones `picks`, each window starting `offsets` samples into its tone's steady part."""
    rf = nam_a2.RECEPTIVE_FIELD
    xs, ys, ks = [], [], []
    for i, off in zip(picks, offsets):
        start, k, _ = table[i]
        o = start + int(off)
        xs.append(x[o - rf:o + WINDOW])
        ys.append(y[o:o + WINDOW])
        ks.append(k)
    return torch.stack(xs), torch.stack(ys), torch.tensor(ks)


def tone_loss(out, target, x_in, bins, fundamental_weight):
    """Per window: the error's energy in every bin but DC, the fundamental's weighted by
    `fundamental_weight`, over the target's fundamental energy. The fundamental is the level
    (and phase) of the note, which the mixed material already teaches; the rest is spurious
    distortion, which it does not. A circuit that cuts a low fundamental by more than 20 dB
    would make that ratio explode, so the denominator is at least the input's fundamental
    energy less 20 dB."""
    Y = torch.fft.rfft(out, dim=1)
    T = torch.fft.rfft(target, dim=1)
    X = torch.fft.rfft(x_in[:, -WINDOW:], dim=1)
    err = (Y - T).abs() ** 2
    rows = torch.arange(len(bins))
    fund = err[rows, bins]
    rest = err[:, 1:].sum(dim=1) - fund
    denom = torch.maximum(T[rows, bins].abs() ** 2, 0.01 * X[rows, bins].abs() ** 2)
    return (rest + fundamental_weight * fund) / denom


def _thd_and_level(seg, k):
    spec = np.abs(np.fft.rfft(seg)) ** 2
    fund = spec[k]
    harm = sum(spec[h * k] for h in tone_check.HARMONICS if h * k < len(spec))
    thd = 10 * np.log10((harm + 1e-300) / (fund + 1e-300))
    return max(thd, -200.0), 10 * np.log10(np.sum(spec[1:]) + 1e-30)


def score(net, x, y, table):
    """(tones outside the goal, mean excess in dB over the goal, worst excess) of a model on
    validation sines, two windows per tone, each judged as the steady-tone check judges a
    point."""
    offsets = [0, signals.SINE_STEADY - WINDOW]
    picks = [i for i in range(len(table)) for _ in offsets]
    xb, yb, ks = windows(torch.from_numpy(x), torch.from_numpy(y), table, picks, offsets * len(table))
    with torch.no_grad():
        out = net(xb).numpy().astype(np.float64)
    target = yb.numpy().astype(np.float64)
    excess = []
    for o, t, k in zip(out, target, ks.tolist()):
        thd, lev = _thd_and_level(o, k)
        cthd, clev = _thd_and_level(t, k)
        rows = [dict(goal=True, thd=thd, circuit_thd=cthd, level_diff=lev - clev)]
        excess.append(max(tone_check.worst_margin(rows), 0.0))
    excess = np.asarray(excess).reshape(len(table), len(offsets)).max(axis=1)
    return int(np.sum(excess > 0)), float(np.mean(excess)), float(np.max(excess))
