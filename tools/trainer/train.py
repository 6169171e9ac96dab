#!/usr/bin/python3
"""Kelvaro's model trainer: renders GxScreamingBird at nineteen SCREAM settings and trains the
nineteen A2 model files (resources/BOOST-GAIN<g>.wav.nam).

    train.py data                 generate the signals and render the circuit (work/data/)
    train.py fit GAIN CH STEPS    train one submodel up to STEPS steps (resumes; warm-starts per recipe)
    train.py chain INDEX          run one chain of the recipe (stage 1, then stage 2 rounds)
    train.py recipe [--jobs N]    data, all chains (one process per chain), polish, balance
    train.py export GAIN...       write resources/ files from the checkpoints
    train.py status               validation ESR, steps and machine time of every submodel
See README.md.
"""
import argparse
import collections
import datetime
import json
import os
import subprocess
import sys
import time

import numpy as np
import scipy.io.wavfile as wavfile
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import nam_a2  # noqa: E402
import harmonics  # noqa: E402
import signals  # noqa: E402
import tone_check  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WORK = os.path.join(HERE, "work")
DATA = os.path.join(WORK, "data")
CKPT = os.path.join(WORK, "ckpt")
LOGS = os.path.join(WORK, "logs")
RESOURCES = os.path.join(ROOT, "resources")
PLUGIN_URI = "http://guitarix.sourceforge.net/plugins/gx_scream_#_scream_"
GAINS = [1.0 + 0.5 * i for i in range(19)]

# ---- the recipe: everything that decides the result, besides the code ----
RECIPE = {
    "seed": 1,
    "segment": 24000,          # 0.5 s of output per segment
    "batch": 8,
    "chains": [[1.0, 1.5, 2.0, 2.5, 3.0], [5.0, 4.5, 4.0, 3.5], [5.5, 6.0, 6.5, 7.0, 7.5],
               [10.0, 9.5, 9.0, 8.5, 8.0]],
    "lr_scratch": 4e-3,
    "lr_warm": 1.5e-3,
    "lr_half_life": 700,       # steps, up to lr_knee
    "lr_knee": 500,
    "lr_half_life_late": 250,  # steps, after lr_knee
    "lr_floor": 1e-4,
    "stage1_steps_anchor": {"8": 150, "3": 80},
    "stage1_steps_warm": {"8": 40, "3": 20},
    "stage2_increment": {"8": 100, "3": 200},
    "stage2_rounds": 40,
    "validate_every": 50,
    "targets": {"3": 0.02, "8": 0.01},   # acceptance: validation ESR at most this
    "stop_fraction": 0.8,      # stage 2 stops training a submodel once its ESR <= target * this
    # stage 4: a submodel restarts from its own best weights with the loss normalised by the
    # whole training target's energy (as the validation ESR is) and a livelier learning rate
    "polish_lr": 1e-3,
    "polish_hold": 400,        # steps at polish_lr, then halved every polish_half_life steps
    "polish_half_life": 300,
    "polish_floor": 5e-5,
    "polish_steps": {"8": 800, "3": 1000},  # in increments of stage2_increment
    # stage 5 (8 channels): the polish loss neglects quiet playing, so the submodel goes on from
    # whichever of its weights scores best on loud and quiet playing alike (validation ESR plus
    # the ESR of the quieter half of the validation stretch), with a loss that adds the per-batch
    # ESR to the polish loss, and keeps the weights with the best such score
    "balance_lr": 3e-4,
    "balance_hold": 200,
    "balance_half_life": 200,
    "balance_steps": {"8": 400},
    # stage 6: held notes. The mixed material holds no note, and the models played steady tones
    # with spurious harmonics at -17 to -28 dB where the circuit is clean. A submodel goes on
    # from its shipped weights on batches that are half mixed material (the balance loss) and
    # half held notes (each segment's own ESR, so a -40 dBFS note counts as much as a loud one),
    # and keeps the weights with the best validation ESR + quieter-half ESR + held-note ESR
    # among those whose validation ESR stays within stop_fraction of its target.
    # (1e-3 without a warm-up, as in the polish, threw the shipped models off: validation ESR
    # 0.02-0.05 and held-note ESR up to 7 after 50 steps, as a fresh Adam moves every weight by
    # the full rate at first)
    "steady_lr": 2e-4,
    "steady_warmup": 50,       # steps of a linear rise to steady_lr
    "steady_hold": 200,
    "steady_half_life": 150,
    "steady_steps": {"8": 800, "3": 800},
    "steady_tone_share": 0.5,  # of the batch's segments
    "steady_clip": 2.0,        # gradient norm limit, times its running mean
    # stage 7: bin-exact held sines. The held-note ESR of stage 6 weighs the fundamental, and a
    # model lowered it while its spurious harmonics grew. Each batch is mixed material (the
    # balance loss, on shorter segments) and windows of held sines scored bin by bin
    # (harmonics.tone_loss): the error everywhere but the fundamental counts fully, the
    # fundamental's (the note's level) by tones_fundamental_weight. The kept weights are those
    # with the fewest validation sines outside the steady-tone goal (then the smallest mean
    # excess) among the points whose validation ESR stays within stop_fraction of its target.
    "tones_lr": 3e-4,
    "tones_warmup": 30,
    "tones_hold": 500,
    "tones_half_life": 300,
    "tones_steps": {"8": 2400, "3": 1600},
    "tones_mixed": 4,              # mixed-material segments per batch ...
    "tones_mixed_segment": 12000,  # ... of this many output samples
    "tones_windows": 12,           # sine windows per batch
    # (from step, weight) of the mean sine-window loss against the mixed loss: 40 once the
    # loudest spurious harmonics are gone and the rest sit at -31 to -39 dB; 150 once the
    # learning rate is at its floor and a few tones per slot are left at -31 to -40 dB
    "tones_weights": [(0, 10.0), (600, 40.0), (1600, 150.0)],
    "tones_fundamental_weight": 0.1,
    "tones_validate_every": 100,
}

PHASES = ("polish", "balance", "steady", "tones")  # the restarted phases, each with its own learning rate


def gain_text(g):
    return "%.1f" % g


def log(msg):
    print("[%s] %s" % (datetime.datetime.now().strftime("%H:%M:%S"), msg), flush=True)


# ---------------------------------------------------------------- data

def write_wav(path, x):
    wavfile.write(path, signals.SR, np.asarray(x, dtype=np.float32))


def read_wav(path):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        sr, y = wavfile.read(path)
    assert sr == signals.SR, path
    y = y.astype(np.float32)
    y[np.abs(y) < 1e-30] = 0.0
    return y


def render_all(name, x, jobs=4):
    """Writes signal `name` to work/data/ and renders it at the nineteen settings, `jobs`
    renderers at a time (each setting is its own lv2apply process)."""
    import concurrent.futures
    os.makedirs(DATA, exist_ok=True)
    inp = os.path.join(DATA, name + "_in.wav")
    write_wav(inp, x)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for f in [pool.submit(render, inp, os.path.join(DATA, "%s_out_g%s.wav" % (name, gain_text(g))), g)
                  for g in GAINS]:
            f.result()


def render(inp, out, gain):
    scream = (gain - 1.0) / 9.0
    subprocess.run(["lv2apply", "-i", inp, "-o", out, "-c", "SCREAM", repr(scream), PLUGIN_URI],
                   check=True, stdout=subprocess.DEVNULL)


def data_signals(seed):
    """Name -> generator of every signal the trainer renders through the circuit."""
    return collections.OrderedDict([
        ("train", lambda: signals.training_signal(seed)),
        ("val", lambda: signals.validation_signal(seed)),
        ("check", signals.check_signal),
        ("tones", lambda: signals.tone_signal(seed)),
        ("valtones", lambda: signals.validation_tone_signal(seed)),
        ("sines", lambda: signals.sine_tones(seed)[0]),
        ("valsines", lambda: signals.validation_sine_tones(seed)[0]),
    ])


def cmd_data(args):
    """Renders each signal at the 19 settings unless it is there for this seed already (a work
    directory from before the held notes only gets those)."""
    os.makedirs(DATA, exist_ok=True)
    seed = RECIPE["seed"]
    old_stamp = os.path.join(DATA, "seed.txt")  # train, val and check of an earlier trainer
    old_done = os.path.exists(old_stamp) and open(old_stamp).read().strip() == str(seed)
    for name, make in data_signals(seed).items():
        stamp = os.path.join(DATA, name + ".seed")
        present = os.path.exists(stamp) and open(stamp).read().strip() == str(seed)
        if not args.force and (present or (old_done and name in ("train", "val", "check"))):
            log("%s present for seed %d" % (name, seed))
            continue
        x = make()
        render_all(name, x, args.jobs)
        with open(stamp, "w") as f:
            f.write(str(seed))
        log("rendered %s (%.1f s) at 19 settings" % (name, len(x) / signals.SR))


def load_pair(name, gain):
    x = read_wav(os.path.join(DATA, name + "_in.wav"))
    y = read_wav(os.path.join(DATA, "%s_out_g%s.wav" % (name, gain_text(gain))))
    assert len(x) == len(y)
    return x, y


# ---------------------------------------------------------------- training

def esr(y, t):
    return float(np.sum((y - t) ** 2) / np.sum(t ** 2))


def ckpt_path(gain, ch, suffix=""):
    return os.path.join(CKPT, "g%s_c%d%s.pt" % (gain_text(gain), ch, suffix))


def save_atomic(obj, path):
    tmp = path + ".tmp"
    torch.save(obj, tmp)
    os.replace(tmp, path)


def parent_of(gain):
    for chain in RECIPE["chains"]:
        if gain in chain:
            i = chain.index(gain)
            return None if i == 0 else chain[i - 1]
    raise ValueError(gain)


def stage1_steps(gain, ch):
    key = "stage1_steps_anchor" if parent_of(gain) is None else "stage1_steps_warm"
    return RECIPE[key][str(ch)]


def lr_at(step, warm):
    lr0 = RECIPE["lr_warm"] if warm else RECIPE["lr_scratch"]
    knee = RECIPE["lr_knee"]
    lr = lr0 * 0.5 ** (min(step, knee) / RECIPE["lr_half_life"])
    if step > knee:
        lr *= 0.5 ** ((step - knee) / RECIPE["lr_half_life_late"])
    return max(lr, RECIPE["lr_floor"])


def polish_lr_at(step, phase="polish"):
    lr = RECIPE[phase + "_lr"] * 0.5 ** (max(step - RECIPE[phase + "_hold"], 0) / RECIPE[phase + "_half_life"])
    warmup = RECIPE.get(phase + "_warmup", 0)
    if step < warmup:
        lr *= (step + 1) / warmup
    return max(lr, RECIPE["polish_floor"]) if step >= warmup else lr


def quiet_half_esr(y, t, block=4800):
    """ESR over the quieter half of the 0.1 s blocks that carry sound (by the target's energy):
    how well a model plays soft notes, which the plain ESR of a stretch hardly sees."""
    k = len(t) // block
    tb = (t[:k * block] ** 2).reshape(k, -1).sum(1)
    eb = ((y - t)[:k * block] ** 2).reshape(k, -1).sum(1)
    live = tb > 1e-6 * tb.max()
    quiet = np.argsort(tb[live])[: int(np.sum(live)) // 2]
    return float(eb[live][quiet].sum() / tb[live][quiet].sum())


def validate_both(net, xv, yv):
    """(validation ESR, ESR of its quieter half)."""
    y = nam_a2.run(net, xv).astype(np.float64)
    t = yv.astype(np.float64)
    return esr(y, t), quiet_half_esr(y, t)


def held_note_esr(y, t, block=4800):
    """Geometric mean of the ESRs of the 0.1 s blocks that carry sound (down to 60 dB under the
    loudest): every stretch of a held note counts alike, however quiet, as a listener hears it,
    and the last blocks of a decay, where a sample offset of 1e-4 is the whole signal, cannot
    outweigh the rest (an arithmetic mean rose from 0.024 to 0.39 on such blocks while the
    median hardly moved)."""
    t = np.asarray(t, np.float64)
    k = len(t) // block
    tb = (t[:k * block] ** 2).reshape(k, -1).sum(1)
    eb = ((np.asarray(y, np.float64) - t)[:k * block] ** 2).reshape(k, -1).sum(1)
    live = tb > 1e-6 * tb.max()
    return float(np.exp(np.mean(np.log(eb[live] / tb[live] + 1e-30))))


def steady_esr_limit(ch):
    return RECIPE["targets"][str(ch)] * RECIPE["stop_fraction"]


def sines_may_keep(v, q, ch):
    """Stage 7 keeps weights only where the validation ESR and its quieter half are both within
    the limit: a step can play the sines cleaner while it spoils soft playing (GAIN1.0 at one
    step: quieter-half ESR 0.016, the phrase's nonlinear part from -36 to -26 dB, at a
    validation ESR of 0.0028)."""
    return max(v, q) <= steady_esr_limit(ch)


def validate(net, xv, yv):
    y = nam_a2.run(net, xv)
    return esr(y, yv.astype(np.float64))


def clip_spike(net, st):
    """Scales a gradient down to steady_clip times the running mean of the gradient norms (kept
    in the checkpoint, so a resumed run clips as an uninterrupted one). A held-note segment is
    scored by its own ESR, and a quiet one can give a gradient many times the usual; such steps
    threw the models off within 50 steps (validation ESR from 0.004 to 0.12)."""
    norm = float(torch.nn.utils.clip_grad_norm_(net.parameters(), float("inf")))
    avg = st.get("grad_norm_avg")
    if avg is not None and norm > RECIPE["steady_clip"] * avg:
        scale = RECIPE["steady_clip"] * avg / norm
        for p in net.parameters():
            if p.grad is not None:
                p.grad.mul_(scale)
        norm = RECIPE["steady_clip"] * avg
    st["grad_norm_avg"] = norm if avg is None else 0.95 * avg + 0.05 * norm


def fit(gain, ch, steps):
    """Trains submodel (gain, ch) until it has made `steps` steps. Resumable and deterministic."""
    torch.set_num_threads(1)
    os.makedirs(CKPT, exist_ok=True)
    path = ckpt_path(gain, ch)
    seed = RECIPE["seed"] * 100003 + int(gain * 10) * 31 + ch
    net = nam_a2.WaveNetA2(ch, seed=seed)
    parent = parent_of(gain)
    opt = torch.optim.Adam(net.parameters(), lr=1e-3)
    if os.path.exists(path):
        st = torch.load(path)
        net.load_state_dict(st["model"])
        opt.load_state_dict(st["opt"])
        rng = np.random.default_rng()
        rng.bit_generator.state = st["rng"]
    else:
        st = {"step": 0, "best_esr": None, "best": None, "history": [], "seconds": 0.0,
              "parent": parent, "seed": seed}
        if parent is not None:
            src = ckpt_path(parent, ch, "_stage1")
            if not os.path.exists(src):
                raise RuntimeError("warm start needs %s (train gain %s first)" % (src, gain_text(parent)))
            net.load_state_dict(torch.load(src)["model"])
        rng = np.random.default_rng(seed)
    if st["step"] >= steps:
        return st
    x, y = load_pair("train", gain)
    xv, yv = load_pair("val", gain)
    seg, batch, rf = RECIPE["segment"], RECIPE["batch"], nam_a2.RECEPTIVE_FIELD
    xt, yt = torch.from_numpy(x), torch.from_numpy(y)
    warm = st.get("warm", parent is not None)
    phase = st.get("phase")
    polish = phase in PHASES
    steady = phase == "steady"
    tones = phase == "tones"
    validate_every = RECIPE["tones_validate_every"] if tones else RECIPE["validate_every"]
    if tones:
        xs, ys = (torch.from_numpy(a) for a in load_pair("sines", gain))
        xsv, ysv = load_pair("valsines", gain)
        sine_table = signals.sine_tones(RECIPE["seed"])[1]
        val_table = signals.validation_sine_tones(RECIPE["seed"])[1]
        n_mixed, n_windows = RECIPE["tones_mixed"], RECIPE["tones_windows"]
        seg = RECIPE["tones_mixed_segment"]
    if steady:
        xh, yh = load_pair("tones", gain)
        xhv, yhv = load_pair("valtones", gain)
        xht, yht = torch.from_numpy(xh), torch.from_numpy(yh)
        n_tones = int(round(batch * RECIPE["steady_tone_share"]))
        n_mixed = batch - n_tones
        # keeps a segment that is mostly the tail of a decay from counting for more than a quiet
        # note (a -40 dBFS note lies about 30 dB under the average). Capping a segment's ESR
        # instead does harm: an offset the model picks up (2e-3 within 100 steps) drowns the
        # quiet notes, their capped ESR gives no gradient, and nothing takes the offset away.
        tone_floor = 1e-4 * float(np.mean(yh.astype(np.float64) ** 2)) * seg
    # The polish loss divides by the energy a batch of average training audio would have, so
    # every sample counts alike, as in the validation ESR; the per-batch ESR lets quiet batches
    # outweigh the loud passages where the circuit starts to clip and the error lives.
    energy = float(np.mean(y.astype(np.float64) ** 2)) * (n_mixed * seg if tones else batch * RECIPE["segment"])
    s1 = stage1_steps(gain, ch)
    t0 = time.time()
    base_seconds = st["seconds"]
    src = st.get("parent", parent)
    how = ("warm from g%s" % gain_text(src)) if warm and src is not None else ("warm" if warm else "scratch")
    if polish:
        how = phase
    log("fit g%s c%d from step %d to %d (%s)" % (gain_text(gain), ch, st["step"], steps, how))
    while st["step"] < steps:
        if tones:
            offs = rng.integers(rf, len(x) - seg, size=n_mixed)
            picks = rng.integers(0, len(sine_table), size=n_windows)
            woffs = rng.integers(0, signals.SINE_STEADY - signals.SINE_WINDOW + 1, size=n_windows)
            xw, yw, bins = harmonics.windows(xs, ys, sine_table, picks, woffs)
            xb = torch.stack([xt[o - rf:o + seg] for o in offs])
            yb = torch.stack([yt[o:o + seg] for o in offs])
        elif steady:
            offs = rng.integers(rf, len(x) - seg, size=n_mixed)
            hoffs = rng.integers(rf, len(xh) - seg, size=n_tones)
            xb = torch.stack([xt[o - rf:o + seg] for o in offs] + [xht[o - rf:o + seg] for o in hoffs])
            yb = torch.stack([yt[o:o + seg] for o in offs] + [yht[o:o + seg] for o in hoffs])
        else:
            offs = rng.integers(rf, len(x) - seg, size=batch)
            xb = torch.stack([xt[o - rf:o + seg] for o in offs])
            yb = torch.stack([yt[o:o + seg] for o in offs])
        for grp in opt.param_groups:
            grp["lr"] = polish_lr_at(st["step"], phase) if polish else lr_at(st["step"], warm)
        out = net(xb)
        if tones:
            sse = torch.sum((out - yb) ** 2)
            tone = harmonics.tone_loss(net(xw), yw, xw, bins, RECIPE["tones_fundamental_weight"])
            weight = [w for start, w in RECIPE["tones_weights"] if st["step"] >= start][-1]
            loss = sse / energy + sse / (torch.sum(yb ** 2) + 1e-10) + weight * torch.mean(tone)
        elif steady:
            se = torch.sum((out - yb) ** 2, dim=1)
            sse = torch.sum(se[:n_mixed])
            loss = (sse / (energy * n_mixed / batch) + sse / (torch.sum(yb[:n_mixed] ** 2) + 1e-10)
                    + torch.mean(se[n_mixed:] / (torch.sum(yb[n_mixed:] ** 2, dim=1) + tone_floor)))
        elif phase == "balance":
            sse = torch.sum((out - yb) ** 2)
            loss = sse / energy + sse / (torch.sum(yb ** 2) + 1e-10)
        elif polish:
            loss = torch.sum((out - yb) ** 2) / energy
        else:
            loss = torch.sum((out - yb) ** 2) / (torch.sum(yb ** 2) + 1e-10)
        opt.zero_grad()
        loss.backward()
        if steady or tones:
            clip_spike(net, st)
        opt.step()
        st["step"] += 1
        step = st["step"]
        if step % validate_every == 0 or step == steps or (step == s1 and phase is None):
            if tones:
                v, q = validate_both(net, xv, yv)
                fails, excess, worst = harmonics.score(net, xsv, ysv, val_table)
                better = sines_may_keep(v, q, ch) and (fails, excess) < tuple(st["best_tones"][:2])
            elif steady:
                v, q = validate_both(net, xv, yv)
                h = held_note_esr(nam_a2.run(net, xhv), yhv)
                better = v <= steady_esr_limit(ch) and v + q + h < st["best_score"]
            elif phase == "balance":
                v, q = validate_both(net, xv, yv)
                better = v + q < st["best_score"]
            else:
                v = validate(net, xv, yv)
                better = st["best_esr"] is None or v < st["best_esr"]
            st["history"].append((step, float(loss.item()), v))
            if better:
                if tones:
                    st["best_tones"] = [fails, excess, worst]
                    st["best_quiet"] = q
                elif steady:
                    st["best_score"] = v + q + h
                    st["best_quiet"], st["best_held"] = q, h
                elif phase == "balance":
                    st["best_score"] = v + q
                    st["best_quiet"] = q
                st["best_esr"] = v
                st["best"] = {k: t.clone() for k, t in net.state_dict().items()}
                st["best_step"] = step
            st["seconds"] = base_seconds + time.time() - t0
            st["finished"] = datetime.datetime.now().isoformat(timespec="seconds")
            st["model"] = net.state_dict()
            st["opt"] = opt.state_dict()
            st["rng"] = rng.bit_generator.state
            save_atomic(st, path)
            if step == s1 and phase is None:
                save_atomic({"model": st["best"], "esr": st["best_esr"]}, ckpt_path(gain, ch, "_stage1"))
            log("g%s c%d step %d loss %.5f val ESR %.5f (best %.5f)%s %.0f s" % (
                gain_text(gain), ch, step, loss.item(), v, st["best_esr"],
                " held notes %.5f (score %.5f, best %.5f)" % (h, v + q + h, st["best_score"]) if steady else
                " sines outside %d, excess %.2f dB, worst %.1f dB (best %s)" % (fails, excess, worst, st["best_tones"][:2]) if tones else "",
                st["seconds"]))
    return st


def best_net(gain, ch):
    st = torch.load(ckpt_path(gain, ch))
    net = nam_a2.WaveNetA2(ch)
    net.load_state_dict(st["best"])
    return net, st


# ---------------------------------------------------------------- measurements

def level_db(y):
    return float(10 * np.log10(np.mean(np.asarray(y, np.float64) ** 2) + 1e-30))


def nonlinear_db(x, y, taps=512):
    """Distortion: energy of the part of y that no linear filter of x (least squares, `taps`
    taps) explains, relative to the energy of y, in dB."""
    x = np.asarray(x, np.float64)
    y = np.asarray(y, np.float64)
    n = len(x)
    nfft = 1 << int(np.ceil(np.log2(n + taps)))
    X = np.fft.rfft(x, nfft)
    Y = np.fft.rfft(y, nfft)
    rxx = np.fft.irfft(X * np.conj(X), nfft)[:taps]
    rxy = np.fft.irfft(Y * np.conj(X), nfft)[:taps]
    import scipy.linalg
    h = scipy.linalg.solve_toeplitz(rxx, rxy)
    lin = np.fft.irfft(np.fft.rfft(h, nfft) * X, nfft)[:n]
    return float(10 * np.log10(np.sum((y - lin) ** 2) / np.sum(y ** 2)))


SINE_HZ = 220.0


def sine_signal():
    """1.5 s of a 220 Hz sine at -18 dBFS peak after the lead silence (for THD)."""
    t = np.arange(int(1.5 * signals.SR)) / signals.SR
    x = 10 ** (-18 / 20) * np.sin(2 * np.pi * SINE_HZ * t)
    return np.concatenate([np.zeros(signals.LEAD_SILENCE), x]).astype(np.float32)


def thd_db(y):
    """Harmonics 2..20 over the fundamental, in dB, from the last 0.5 s (110 whole periods)."""
    seg = np.asarray(y[-signals.SR // 2:], np.float64)
    spec = np.abs(np.fft.rfft(seg)) ** 2
    k = int(round(SINE_HZ * len(seg) / signals.SR))
    harm = sum(spec[k * h] for h in range(2, 21) if k * h < len(spec))
    return float(10 * np.log10(harm / spec[k] + 1e-30))


# ---------------------------------------------------------------- export

def submodel_metadata(ch, st):
    m = collections.OrderedDict([("channels", ch), ("validation_esr", st["best_esr"])])
    if "best_held" in st:
        m["held_note_esr"] = st["best_held"]
    if "best_tones" in st:
        m["validation_sines_outside_goal"] = st["best_tones"][0]
    m.update([("steps", st["best_step"]),
              ("cpu_seconds", round(st["seconds"] + st.get("prior", {}).get("seconds", 0.0), 1)),
              ("warm_start_from", st["parent"]),
              ("lineage", st.get("lineage", "trained in one run"))])
    return m


def import_shipped(gain, ch):
    """Makes the checkpoint of a submodel from its shipped file, so that a machine without the
    earlier stages' checkpoints continues from the weights the plug-in plays. The file's
    metadata carries what the checkpoint needs: validation ESR, step, machine time, lineage."""
    path = os.path.join(RESOURCES, "BOOST-GAIN%s.wav.nam" % gain_text(gain))
    nets, d = nam_a2.load_file(path)
    i = [c for c, _ in nam_a2.SUBMODELS].index(ch)
    meta = d["metadata"]["training"]["submodels"][i]
    date = d["metadata"]["date"]
    finished = datetime.datetime(date["year"], date["month"], date["day"], date["hour"],
                                 date["minute"], date["second"])
    weights = {k: t.clone() for k, t in nets[i].state_dict().items()}
    st = {"step": meta["steps"], "best_esr": meta["validation_esr"], "best": weights,
          "best_step": meta["steps"], "history": [], "seconds": float(meta["cpu_seconds"]),
          "parent": meta["warm_start_from"], "seed": None, "phase": "shipped",
          "lineage": meta["lineage"], "model": weights, "opt": None, "rng": None,
          "finished": finished.isoformat(timespec="seconds")}
    os.makedirs(CKPT, exist_ok=True)
    save_atomic(st, ckpt_path(gain, ch))
    log("g%s c%d: imported from %s (ESR %.5f)" % (gain_text(gain), ch, os.path.basename(path), st["best_esr"]))


def export(gain):
    nets, sts = [], []
    for ch, _ in nam_a2.SUBMODELS:
        net, st = best_net(gain, ch)
        nets.append(net)
        sts.append(st)
    xc, yc = load_pair("check", gain)
    ym = nam_a2.run(nets[1], xc)
    source = collections.OrderedDict([
        ("plugin", "GxScreamingBird (Debian guitarix-lv2 %s)" % guitarix_version()),
        ("uri", PLUGIN_URI),
        ("renderer", "lv2apply, 48000 Hz mono float"),
    ])
    training = collections.OrderedDict([
        ("source", source),
        ("setting", collections.OrderedDict([("SCREAM", (gain - 1.0) / 9.0)])),
        ("validation_esr", [sts[0]["best_esr"], sts[1]["best_esr"]]),
        ("submodels", [submodel_metadata(ch, st) for (ch, _), st in zip(nam_a2.SUBMODELS, sts)]),
        ("seed", RECIPE["seed"]),
        ("trainer", "tools/trainer/train.py"),
    ])
    finished = max(datetime.datetime.fromisoformat(st["finished"]) for st in sts)
    meta = collections.OrderedDict([
        ("date", nam_a2.date_object(finished)),
        ("loudness", level_db(ym)),
        ("gain", gain),
        ("training", training),
    ])
    text = nam_a2.model_file_text(nets, meta)
    path = os.path.join(RESOURCES, "BOOST-GAIN%s.wav.nam" % gain_text(gain))
    tmp = path + ".tmp%d" % os.getpid()
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)
    log("exported %s (ESR 3ch %.5f, 8ch %.5f)" % (os.path.basename(path), sts[0]["best_esr"], sts[1]["best_esr"]))


_GX_VERSION = None


def guitarix_version():
    global _GX_VERSION
    if _GX_VERSION is None:
        try:
            _GX_VERSION = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "guitarix-lv2"],
                                         capture_output=True, text=True).stdout.strip() or "unknown"
        except OSError:
            _GX_VERSION = "unknown"
    return _GX_VERSION


# ---------------------------------------------------------------- recipe

def esr_at_stop(st, ch):
    return st["best_esr"] is not None and st["best_esr"] <= RECIPE["targets"][str(ch)] * RECIPE["stop_fraction"]


def target_met(gain, ch):
    path = ckpt_path(gain, ch)
    return os.path.exists(path) and esr_at_stop(torch.load(path), ch)


def cmd_chain(args):
    chain = RECIPE["chains"][args.index]
    for g in chain:  # stage 1: every model gets a first version quickly
        for ch in (8, 3):
            fit(g, ch, stage1_steps(g, ch))
        export(g)
    for r in range(1, RECIPE["stage2_rounds"] + 1):  # stage 2: rounds over the models still short
        for g in chain:
            changed = False
            for ch in (8, 3):
                if not target_met(g, ch):
                    fit(g, ch, stage1_steps(g, ch) + r * RECIPE["stage2_increment"][str(ch)])
                    changed = True
            if changed:
                export(g)
    log("chain %d done" % args.index)


def phase_of(gain, ch):
    return torch.load(ckpt_path(gain, ch)).get("phase")


def in_polish(gain, ch):
    return phase_of(gain, ch) in PHASES


def queue_entry(gain, ch):
    """(priority, step, next step goal) of a submodel for the worker queue, or None when it
    needs no more training. Reads its checkpoint once."""
    st = torch.load(ckpt_path(gain, ch))
    step, phase = st["step"], st.get("phase")
    inc = RECIPE["stage2_increment"][str(ch)]
    if phase == "shipped":
        return None  # imported from the resource file and not put into a stage
    if phase in PHASES:
        if step >= RECIPE[phase + "_steps"][str(ch)]:
            return None
        if phase == "tones":
            pr = 3000.0 - step / RECIPE["tones_steps"][str(ch)]  # stage 7 breadth first
        elif phase == "steady":
            pr = 2000.0 - step / RECIPE["steady_steps"][str(ch)]  # stage 6 breadth first
        elif phase == "balance":
            pr = 1000.0 + st["best_score"]  # stage 5 first, the worst score first
        else:
            pr = 100.0 - step / RECIPE["polish_steps"][str(ch)]  # stage 4 breadth first
        return pr, step, (step // inc + 1) * inc
    s1 = stage1_steps(gain, ch)
    if step >= s1 + RECIPE["stage2_rounds"] * inc:
        return None
    if step == 0 and "prior" in st:
        pr = 1e6  # adopted weights get one increment on their own data first
    elif esr_at_stop(st, ch):
        return None
    else:
        pr = st["best_esr"] / RECIPE["targets"][str(ch)]
        # the 8-channel submodel is the one the plug-in plays: it counts double until it meets
        # its target, and half after that (the 3-channel ones short of theirs go first then)
        if ch == 8:
            pr *= 2.0 if pr > 1.0 else 0.5
    return pr, step, (s1 + ((step - s1) // inc + 1) * inc if step >= s1 else inc)


def cmd_worker(args):
    """Stages 2, 4 and 5 as a shared queue: each worker repeatedly takes the unclaimed submodel
    that comes first (see queue_entry), trains it by one increment and exports its gain. A submodel's
    weights depend only on its step count, so the order does not change the result."""
    import fcntl
    lock_path = os.path.join(WORK, "queue.lock")
    claims_path = os.path.join(WORK, "claims.json")
    me = os.getpid()
    while True:
        with open(lock_path, "a") as lk:
            fcntl.flock(lk, fcntl.LOCK_EX)
            claims = json.load(open(claims_path)) if os.path.exists(claims_path) else {}
            claims = {k: v for k, v in claims.items() if os.path.exists("/proc/%d" % v) and v != me}
            best = None
            for g in GAINS:
                for ch in (8, 3):
                    key = "%s/%d" % (gain_text(g), ch)
                    if key in claims or not os.path.exists(ckpt_path(g, ch)):
                        continue
                    entry = queue_entry(g, ch)
                    if entry is not None and (best is None or entry[0] > best[0]):
                        best = entry + (g, ch, key)
            if best is not None:
                claims[best[5]] = me
            with open(claims_path + ".tmp%d" % me, "w") as f:
                json.dump(claims, f)
            os.replace(claims_path + ".tmp%d" % me, claims_path)
        if best is None:
            log("worker: nothing left")
            return
        _, _, goal, g, ch, _ = best
        fit(g, ch, goal)
        export(g)


def run_workers(jobs):
    os.makedirs(LOGS, exist_ok=True)
    procs = []
    for i in range(jobs):
        logf = open(os.path.join(LOGS, "worker%d.log" % i), "a")
        procs.append(subprocess.Popen([sys.executable, os.path.abspath(__file__), "worker"],
                                      stdout=logf, stderr=subprocess.STDOUT))
        log("started worker %d (pid %d)" % (i, procs[-1].pid))
        time.sleep(2)
    return max(p.wait() for p in procs)


def cmd_workers(args):
    sys.exit(run_workers(args.jobs))


def reseed(gain, ch, src, src_esr, polish=False, net_override=None, lineage=None):
    """Restarts submodel (gain, ch) from the best weights of the same submodel at gain `src`
    (warm learning rate, fresh optimiser, own seeded batch stream), or from its own best weights
    into the polish phase; the previous run's checkpoint is kept beside it as *_runN.pt and its
    machine time is carried over."""
    path = ckpt_path(gain, ch)
    old = torch.load(path)
    net, sst = best_net(src, ch)
    if net_override is not None:
        net = net_override
    seed = RECIPE["seed"] * 100003 + int(gain * 10) * 31 + ch + {False: 7, True: 13, "balance": 17, "steady": 19, "tones": 23}[polish]
    opt = torch.optim.Adam(net.parameters(), lr=1e-3)
    os.replace(path, ckpt_path(gain, ch, "_run%d" % (1 + len(glob_runs(gain, ch)))))
    st = {"step": 0, "best_esr": src_esr, "best": {k: t.clone() for k, t in net.state_dict().items()},
          "best_step": 0, "history": [(0, None, src_esr)], "seconds": 0.0, "parent": src,
          "seed": seed, "warm": True, "prior": prior_totals(gain, ch),
          "lineage": ("polished from its own step %d (ESR %.5f)" % (sst["best_step"], src_esr)) if polish else
                     ("reseeded from g%s (its step %d, ESR here %.5f) after a first run of %d steps (ESR %.5f)" % (
                         gain_text(src), sst["best_step"], src_esr, old["step"], old["best_esr"])),
          "model": net.state_dict(), "opt": opt.state_dict(),
          "rng": np.random.default_rng(seed).bit_generator.state,
          "finished": datetime.datetime.now().isoformat(timespec="seconds")}
    if polish:
        st["phase"] = "polish" if polish is True else polish
        if lineage is not None:
            st["lineage"] = lineage
        if "lineage" in old:
            st["lineage"] = old["lineage"] + "; " + st["lineage"]
    save_atomic(st, path)
    log("g%s c%d: %s" % (gain_text(gain), ch, st["lineage"]))


def prior_totals(gain, ch):
    """Steps and machine seconds of every earlier run of a submodel (its *_run*.pt files)."""
    steps, seconds = 0, 0.0
    for p in glob_runs(gain, ch):
        r = torch.load(p)
        steps += r["step"]
        seconds += r["seconds"]
    return {"steps": steps, "seconds": seconds}


def glob_runs(gain, ch):
    import glob
    return glob.glob(ckpt_path(gain, ch, "_run*"))


def cmd_adopt(args):
    """Stage 3: a submodel whose neighbour (within --radius slots) does better on this
    submodel's own validation stretch restarts from that neighbour's weights."""
    torch.set_num_threads(1)
    ch = args.channels
    own = {g: torch.load(ckpt_path(g, ch))["best_esr"] for g in GAINS}
    good = sorted(GAINS, key=lambda g: own[g])[: args.sources]
    for g in GAINS:
        if target_met(g, ch):
            continue
        xv, yv = load_pair("val", g)
        best = None
        for src in good:
            if src == g or abs(src - g) > 0.5 * args.radius + 1e-9 or own[src] >= own[g]:
                continue
            net, _ = best_net(src, ch)
            e = validate(net, xv, yv)
            log("g%s c%d: weights of g%s give %.5f (own %.5f)" % (gain_text(g), ch, gain_text(src), e, own[g]))
            if best is None or e < best[1]:
                best = (src, e)
        if best is not None and best[1] < 0.9 * own[g]:
            reseed(g, ch, best[0], best[1])
            export(g)


def cmd_polish(args):
    """Stage 4: every submodel not polished yet restarts from its own best weights in the polish
    phase; `workers` then gives each polish_steps steps, least polished first."""
    for g in args.gains or GAINS:
        for ch in args.channels:
            if in_polish(g, ch):
                continue
            reseed(g, ch, g, torch.load(ckpt_path(g, ch))["best_esr"], polish=True)


def cmd_balance(args):
    """Stage 5: every 8-channel submodel not balanced yet goes on from the weights of its runs
    that score best on loud and quiet playing (validation ESR + quieter-half ESR)."""
    torch.set_num_threads(1)
    for g in args.gains or GAINS:
        if phase_of(g, 8) == "balance":
            continue
        xv, yv = load_pair("val", g)
        best = None
        for path in [ckpt_path(g, 8)] + sorted(glob_runs(g, 8)):
            r = torch.load(path)
            net = nam_a2.WaveNetA2(8)
            net.load_state_dict(r["best"])
            v, q = validate_both(net, xv, yv)
            log("g%s c8: %s best (step %d) ESR %.5f, quieter half %.5f" % (
                gain_text(g), os.path.basename(path), r["best_step"], v, q))
            if best is None or v + q < best[0]:
                best = (v + q, v, q, net, os.path.basename(path), r["best_step"])
        score, v, q, net, name, step = best
        reseed(g, 8, g, v, polish="balance", net_override=net,
               lineage="balanced from %s step %d (ESR %.5f, quieter half %.5f)" % (name, step, v, q))
        st = torch.load(ckpt_path(g, 8))
        st["best_score"], st["best_quiet"] = score, q
        save_atomic(st, ckpt_path(g, 8))
        export(g)


def restart_into(args, phase, figures):
    """Every submodel of args.channels at args.gains not in `phase` yet restarts there from its
    current best weights (imported from the shipped file when this machine has no checkpoint).
    figures(gain, ch, net, its step) gives the start's validation ESR, the lineage text and the
    checkpoint entries the phase keeps its best weights by."""
    torch.set_num_threads(1)
    for g in args.gains or GAINS:
        for ch, _ in nam_a2.SUBMODELS:
            if not os.path.exists(ckpt_path(g, ch)):
                import_shipped(g, ch)
        for ch in args.channels:
            if phase_of(g, ch) == phase:
                continue
            net, st = best_net(g, ch)
            v, lineage, entries = figures(g, ch, net, st["best_step"])
            reseed(g, ch, g, v, polish=phase, lineage=lineage)
            st = torch.load(ckpt_path(g, ch))
            st.update(entries)
            save_atomic(st, ckpt_path(g, ch))


def cmd_steady(args):
    """Stage 6: the submodels restart in the held-note phase; `workers` then trains them on mixed
    material and held notes."""
    def figures(g, ch, net, step):
        v, q = validate_both(net, *load_pair("val", g))
        xhv, yhv = load_pair("valtones", g)
        h = held_note_esr(nam_a2.run(net, xhv), yhv)
        lineage = "held notes from its step %d (ESR %.5f, quieter half %.5f, held notes %.5f)" % (step, v, q, h)
        return v, lineage, {"best_score": v + q + h, "best_quiet": q, "best_held": h}
    restart_into(args, "steady", figures)


def cmd_tones(args):
    """Stage 7: the submodels restart in the held-sine phase; `workers` then trains them on mixed
    material and held sines."""
    def figures(g, ch, net, step):
        v, q = validate_both(net, *load_pair("val", g))
        xsv, ysv = load_pair("valsines", g)
        fails, excess, worst = harmonics.score(net, xsv, ysv, signals.validation_sine_tones(RECIPE["seed"])[1])
        log("g%s c%d: stage 7 from ESR %.5f, %d validation sines outside the goal (excess %.2f, worst %.1f dB)" % (
            gain_text(g), ch, v, fails, excess, worst))
        lineage = "held sines from its step %d (ESR %.5f, %d validation sines outside the goal)" % (step, v, fails)
        # the start only counts as kept weights when the stage could keep it
        best = [fails, excess, worst] if sines_may_keep(v, q, ch) else [10 ** 9, 0.0, 0.0]
        return v, lineage, {"best_tones": best, "best_quiet": q}
    restart_into(args, "tones", figures)


def cmd_recipe(args):
    cmd_data(argparse.Namespace(force=False, jobs=args.jobs))
    os.makedirs(LOGS, exist_ok=True)
    procs = []
    for i in range(len(RECIPE["chains"])):
        while len([p for p in procs if p.poll() is None]) >= args.jobs:
            time.sleep(5)
        logf = open(os.path.join(LOGS, "chain%d.log" % i), "a")
        procs.append(subprocess.Popen([sys.executable, os.path.abspath(__file__), "chain", str(i)],
                                      stdout=logf, stderr=subprocess.STDOUT))
        log("started chain %d (pid %d)" % (i, procs[-1].pid))
    rc = max(p.wait() for p in procs)
    if rc == 0:  # stage 4 for every submodel, as one queue
        cmd_polish(argparse.Namespace(gains=[], channels=[3, 8]))
        rc = run_workers(args.jobs)
    if rc == 0:  # stage 5 for the 8-channel submodels
        cmd_balance(argparse.Namespace(gains=[]))
        rc = run_workers(args.jobs)
    if rc == 0:  # stage 6 for the 8-channel submodels
        cmd_steady(argparse.Namespace(gains=[], channels=[8]))
        rc = run_workers(args.jobs)
    if rc == 0:  # stage 7 for the 8-channel submodels
        cmd_tones(argparse.Namespace(gains=[], channels=[8]))
        rc = run_workers(args.jobs)
    sys.exit(rc)


def cmd_fit(args):
    fit(args.gain, args.channels, args.steps)


def cmd_export(args):
    for g in args.gains or GAINS:
        export(g)


def cmd_check(args):
    """Level and distortion of the shipped files (the 8-channel submodel the plug-in plays) on the
    fixed -18 dBFS guitar-like phrase, beside the circuit's; validation ESR from the metadata;
    then the steady-tone check of every slot (tone_check.py)."""
    ok = True
    files = args.files or RESOURCES
    if not args.tones_only:
        ok = phrase_check(files)
    if not args.phrase_only:
        ok = steady_tone_check(files, args.gains or GAINS, args.grids) and ok
    print("\nall checks pass" if ok else "\nsome checks fail (marked !)")
    sys.exit(0 if ok else 1)


def rendered(name, x):
    """The circuit's output for a fixed signal at every setting, rendered once into work/data/
    (again when the signal has changed)."""
    path = os.path.join(DATA, name + "_in.wav")
    if not (os.path.exists(path) and np.array_equal(read_wav(path), np.asarray(x, np.float32))
            and all(os.path.exists(os.path.join(DATA, "%s_out_g%s.wav" % (name, gain_text(g)))) for g in GAINS)):
        render_all(name, x)


def steady_tone_check(files, gains, grids=True):
    """Per slot: THD and level of the 8-channel submodel on held sines beside the circuit's;
    prints a grid per slot (with `grids`) and a summary; True when every point meets its goal."""
    torch.set_num_threads(max(1, min(4, os.cpu_count() or 1)))
    x = tone_check.tone_signal()
    rendered("tonecheck", x)
    summaries = []
    for g in gains:
        nets, _ = nam_a2.load_file(os.path.join(files, "BOOST-GAIN%s.wav.nam" % gain_text(g)))
        _, yc = load_pair("tonecheck", g)
        rows = tone_check.compare(nam_a2.run(nets[1], x), yc)
        if grids:
            print("\n" + tone_check.format_slot(g, rows))
        summaries.append((g, tone_check.summary(rows)))
    print("\nSteady tones, 250 Hz - 1.5 kHz at -40 to -12 dBFS (%d points per slot): worst model THD "
          "where the circuit is clean (goal <= %.0f dB), worst THD difference where it distorts "
          "(goal <= %.0f dB), worst level difference (goal <= %.1f dB)" % (
              summaries[0][1]["points"], tone_check.CLEAN_GOAL_DB, tone_check.DISTORTED_TOL_DB,
              tone_check.LEVEL_TOL_DB))
    print("| gain | points outside | worst THD, circuit clean dB | worst THD difference, circuit distorting dB | worst level difference dB |")
    print("|---|---|---|---|---|")
    ok = True

    def cell(v, limit, fmt):
        return "-" if v is None else (fmt % v) + (" !" if v > limit else "")
    for g, sm in summaries:
        ok = ok and sm["failing"] == 0
        print("| %.1f | %d%s | %s | %s | %s |" % (
            g, sm["failing"], " !" if sm["failing"] else "",
            cell(sm["worst_clean_thd"], tone_check.CLEAN_GOAL_DB, "%.1f"),
            cell(sm["worst_dist_error"], tone_check.DISTORTED_TOL_DB, "%.1f"),
            cell(sm["worst_level"], tone_check.LEVEL_TOL_DB, "%.2f")))
    return ok


def phrase_check(files):
    xc = read_wav(os.path.join(DATA, "check_in.wav"))
    in_db = level_db(xc)
    xs = sine_signal()
    rendered("sine", xs)
    rows, ok = [], True
    prev = None
    for g in GAINS:
        path = os.path.join(files, "BOOST-GAIN%s.wav.nam" % gain_text(g))
        nets, d = nam_a2.load_file(path)
        y = nam_a2.run(nets[1], xc)
        _, yc = load_pair("check", g)
        _, ys = load_pair("sine", g)
        esrs = d["metadata"]["training"]["validation_esr"]
        row = dict(gain=g, level=level_db(y) - in_db, circuit_level=level_db(yc) - in_db,
                   dist=nonlinear_db(xc, y), circuit_dist=nonlinear_db(xc, yc),
                   esr_check=esr(y, yc.astype(np.float64)), esr3=esrs[0], esr8=esrs[1],
                   thd=thd_db(nam_a2.run(nets[1], xs)), circuit_thd=thd_db(ys))
        row["esr_ok"] = esrs[0] <= RECIPE["targets"]["3"] and esrs[1] <= RECIPE["targets"]["8"]
        row["level_up"] = prev is None or row["level"] > prev["level"]
        # distortion must grow where the circuit's grows; between two settings the circuit plays
        # equally clean (1.0 and 1.5 at this level) the models' figure is their error floor
        circuit_grows = prev is not None and row["circuit_dist"] > prev["circuit_dist"] + 1.0
        row["dist_up"] = not circuit_grows or row["dist"] > prev["dist"]
        row["thd_up"] = prev is None or row["thd"] > prev["thd"]
        ok = ok and row["esr_ok"] and row["level_up"] and row["dist_up"]
        rows.append(row)
        prev = row
    print("| gain | level dB (circuit) | nonlinear part dB (circuit) | THD 220 Hz dB (circuit) | check ESR | val ESR 3ch | val ESR 8ch |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        print("| %.1f | %+.2f (%+.2f)%s | %.1f (%.1f)%s | %.1f (%.1f)%s | %.4f | %.4f%s | %.4f%s |" % (
            r["gain"], r["level"], r["circuit_level"], "" if r["level_up"] else " !",
            r["dist"], r["circuit_dist"], "" if r["dist_up"] else " !",
            r["thd"], r["circuit_thd"], "" if r["thd_up"] else " !", r["esr_check"],
            r["esr3"], "" if r["esr3"] <= RECIPE["targets"]["3"] else " !",
            r["esr8"], "" if r["esr8"] <= RECIPE["targets"]["8"] else " !"))
    return ok


def cmd_status(args):
    rows = []
    for g in GAINS:
        row = [gain_text(g)]
        for ch, _ in nam_a2.SUBMODELS:
            p = ckpt_path(g, ch)
            if os.path.exists(p):
                st = torch.load(p)
                prior = st.get("prior", {})
                steps = str(st["step"]) if not prior else "%d+%d" % (prior["steps"], st["step"])
                row += ["%.5f" % st["best_esr"], steps, "%.0f" % (st["seconds"] + prior.get("seconds", 0.0))]
            else:
                row += ["-", "-", "-"]
        rows.append(row)
    print("| gain | val ESR 3ch | steps | machine s | val ESR 8ch | steps | machine s |")
    print("|---|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    total = sum(float(r[i]) for r in rows for i in (3, 6) if r[i] != "-")
    print("\nmachine time, all 38 submodels: %.0f s (%.1f h) of one core" % (total, total / 3600))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("data")
    p.add_argument("--force", action="store_true")
    p.add_argument("--jobs", type=int, default=4, help="renderers at a time")
    p.set_defaults(func=cmd_data)
    p = sub.add_parser("fit")
    p.add_argument("gain", type=float)
    p.add_argument("channels", type=int, choices=[3, 8])
    p.add_argument("steps", type=int)
    p.set_defaults(func=cmd_fit)
    p = sub.add_parser("chain")
    p.add_argument("index", type=int)
    p.set_defaults(func=cmd_chain)
    p = sub.add_parser("worker")
    p.set_defaults(func=cmd_worker)
    p = sub.add_parser("adopt")
    p.add_argument("channels", type=int, choices=[3, 8])
    p.add_argument("--radius", type=int, default=3)
    p.add_argument("--sources", type=int, default=6)
    p.set_defaults(func=cmd_adopt)
    p = sub.add_parser("polish")
    p.add_argument("gains", type=float, nargs="*")
    p.add_argument("--channels", type=int, nargs="+", choices=[3, 8], default=[3, 8])
    p.set_defaults(func=cmd_polish)
    p = sub.add_parser("balance")
    p.add_argument("gains", type=float, nargs="*")
    p.set_defaults(func=cmd_balance)
    p = sub.add_parser("steady")
    p.add_argument("gains", type=float, nargs="*")
    p.add_argument("--channels", type=int, nargs="+", choices=[3, 8], default=[8])
    p.set_defaults(func=cmd_steady)
    p = sub.add_parser("tones")
    p.add_argument("gains", type=float, nargs="*")
    p.add_argument("--channels", type=int, nargs="+", choices=[3, 8], default=[8])
    p.set_defaults(func=cmd_tones)
    p = sub.add_parser("workers")
    p.add_argument("--jobs", type=int, default=4)
    p.set_defaults(func=cmd_workers)
    p = sub.add_parser("recipe")
    p.add_argument("--jobs", type=int, default=4)
    p.set_defaults(func=cmd_recipe)
    p = sub.add_parser("export")
    p.add_argument("gains", type=float, nargs="*")
    p.set_defaults(func=cmd_export)
    p = sub.add_parser("check")
    p.add_argument("gains", type=float, nargs="*", help="slots for the steady-tone check (default: all)")
    p.add_argument("--tones-only", action="store_true", help="only the steady-tone check")
    p.add_argument("--phrase-only", action="store_true", help="only the phrase and 220 Hz sine table")
    p.add_argument("--no-grids", dest="grids", action="store_false", help="steady tones: the summary only")
    p.add_argument("--files", help="folder of the model files to check (default: resources/)")
    p.set_defaults(func=cmd_check)
    p = sub.add_parser("status")
    p.set_defaults(func=cmd_status)
    args = ap.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
