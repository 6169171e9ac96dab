#!/usr/bin/python3
"""Tests of the trainer: the PyTorch A2 network against the reference outputs, the exporter's
shape and key order, the round trip through our kit's command-line runner, determinism and
resumability, and the shape of the nineteen shipped files.

Run: /usr/bin/python3 -m unittest -v tools/trainer/test_trainer.py   (from the repository root)
The round-trip test needs nam-run (NAM_RUN=path, or built in a build*/ folder) and is skipped
without it.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harmonics  # noqa: E402
import nam_a2  # noqa: E402
import signals  # noqa: E402
import tone_check  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FIXTURES = os.path.normpath(os.path.join(ROOT, "..", "shared", "fixtures", "nam"))
if not os.path.isdir(FIXTURES):
    FIXTURES = "/work/shared/fixtures/nam"
GAINS = ["%.1f" % (1.0 + 0.5 * i) for i in range(19)]
TOP_KEYS = ["version", "metadata", "architecture", "config", "weights", "sample_rate"]

torch.set_num_threads(1)


def find_nam_run():
    env = os.environ.get("NAM_RUN")
    if env:
        return env if os.access(env, os.X_OK) else None
    for pattern in ("build-trainer/tools/nam-run/nam-run", "build*/tools/nam-run/nam-run",
                    "build*/nam-run", "build*/**/nam-run"):
        for p in sorted(glob.glob(os.path.join(ROOT, pattern), recursive=True)):
            if os.path.isfile(p) and os.access(p, os.X_OK):
                return p
    return None


def fixture_input():
    return np.fromfile(os.path.join(FIXTURES, "input.f64"), "<f8")


class ReferenceEvaluation(unittest.TestCase):
    """The PyTorch network computes what the reference evaluator computes."""

    def test_a2_both_submodels_match_reference_outputs(self):
        nets, _ = nam_a2.load_file(os.path.join(FIXTURES, "models", "A2.nam"))
        x = fixture_input()
        for net, expected in ((nets[1], "A2.f64"), (nets[0], "A2.first-submodel.f64")):
            y = nam_a2.run(net, x)
            ref = np.fromfile(os.path.join(FIXTURES, "expected", expected), "<f8")
            self.assertLess(np.max(np.abs(y - ref)), 1e-5, expected)

    def test_prewarm_matters(self):
        # Guards the comparison itself: without the silent history the start differs clearly.
        nets, _ = nam_a2.load_file(os.path.join(FIXTURES, "models", "A2.nam"))
        x = fixture_input()
        ref = np.fromfile(os.path.join(FIXTURES, "expected", "A2.f64"), "<f8")
        y = nam_a2.run(nets[1], np.concatenate([np.zeros(100), x]), prewarm=False)[100 - nam_a2.RECEPTIVE_FIELD:]
        self.assertGreater(np.max(np.abs(y[:2000] - ref[nam_a2.RECEPTIVE_FIELD - 100:][:2000])), 1e-3)

    def test_long_signal_in_chunks_equals_one_pass(self):
        net = nam_a2.WaveNetA2(3, seed=3)
        x = np.random.default_rng(2).uniform(-0.5, 0.5, 20000)
        whole = nam_a2.run(net, x, chunk=len(x))
        for chunk in (777, 6346, 19999):
            np.testing.assert_allclose(nam_a2.run(net, x, chunk=chunk), whole, atol=1e-7, err_msg=str(chunk))

    def test_weight_counts(self):
        self.assertEqual(nam_a2.weight_count(3), 1871)
        self.assertEqual(nam_a2.weight_count(8), 12146)
        self.assertEqual(nam_a2.RECEPTIVE_FIELD + 1, 6347)


class Exporter(unittest.TestCase):
    def exported_a2(self):
        nets, d = nam_a2.load_file(os.path.join(FIXTURES, "models", "A2.nam"))
        meta = {"date": nam_a2.date_object(), "loudness": -20.0, "gain": 1.0, "training": {}}
        return nets, d, nam_a2.model_file_text(nets, meta)

    def test_shape_and_key_order_match_the_reference_file(self):
        nets, ref, text = self.exported_a2()
        d = json.loads(text)
        self.assertEqual(list(d.keys()), TOP_KEYS)
        self.assertEqual(d["version"], "0.7.0")
        self.assertEqual(d["architecture"], "SlimmableContainer")
        self.assertEqual(d["weights"], [])
        self.assertIsInstance(d["sample_rate"], int)
        self.assertEqual(d["sample_rate"], 48000)
        for sub, rsub, n in zip(d["config"]["submodels"], ref["config"]["submodels"], (1871, 12146)):
            self.assertEqual(list(sub.keys()), ["max_value", "model"])
            self.assertEqual(sub["max_value"], rsub["max_value"])
            m, rm = sub["model"], rsub["model"]
            self.assertEqual(list(m.keys()), ["version", "architecture", "config", "weights", "sample_rate"])
            self.assertEqual(m["config"], rm["config"])
            self.assertEqual(list(m["config"].keys()), list(rm["config"].keys()))
            self.assertEqual(list(m["config"]["layers"][0].keys()), list(rm["config"]["layers"][0].keys()))
            self.assertEqual(len(m["weights"]), n)
            self.assertEqual(m["weights"], [float(np.float32(v)) for v in rm["weights"]])
            self.assertEqual(m["sample_rate"], 48000)

    def test_every_weight_is_written_as_a_float(self):
        _, _, text = self.exported_a2()
        for block in re.findall(r'"weights": \[([^\]]+)\]', text):
            for tok in block.split(", "):
                self.assertRegex(tok, r"[.eE]")

    def test_export_import_round_trip_is_exact(self):
        net = nam_a2.WaveNetA2(8, seed=5)
        text = nam_a2.model_file_text([nam_a2.WaveNetA2(3, seed=4), net], {"gain": 1.0})
        with tempfile.NamedTemporaryFile("w", suffix=".nam", delete=False) as f:
            f.write(text)
        try:
            nets, _ = nam_a2.load_file(f.name)
        finally:
            os.unlink(f.name)
        np.testing.assert_array_equal(nets[1].export_weights(), net.export_weights())


@unittest.skipIf(find_nam_run() is None, "nam-run not built (cmake ... -DKELVARO_KIT_ONLY=ON; ninja nam-run)")
class KitRoundTrip(unittest.TestCase):
    """An exported file run through our kit's runner equals the PyTorch model's output."""

    def run_kit(self, model, x, extra=()):
        with tempfile.TemporaryDirectory() as tmp:
            inp, out = os.path.join(tmp, "in.f64"), os.path.join(tmp, "out.f64")
            np.asarray(x, "<f8").tofile(inp)
            subprocess.run([find_nam_run(), model, inp, out, "--block", "512"] + list(extra), check=True)
            return np.fromfile(out, "<f8")

    def check_file(self, path, nets):
        x = fixture_input()
        for net, extra in ((nets[1], []), (nets[0], ["--submodel-value", "0.25"])):
            y_kit = self.run_kit(path, x, extra)
            y_torch = nam_a2.run(net, x)
            self.assertEqual(len(y_kit), len(x))
            self.assertLess(np.max(np.abs(y_kit - y_torch)), 1e-5, "%s %s" % (path, extra))

    def test_freshly_exported_model(self):
        nets = [nam_a2.WaveNetA2(3, seed=11), nam_a2.WaveNetA2(8, seed=12)]
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "m.nam")
            with open(path, "w") as f:
                f.write(nam_a2.model_file_text(nets, {"gain": 1.0}))
            self.check_file(path, nets)

    def test_shipped_models(self):
        for g in ("1.0", "5.5", "10.0"):
            path = os.path.join(ROOT, "resources", "BOOST-GAIN%s.wav.nam" % g)
            if not os.path.exists(path):
                self.skipTest("resources not trained yet")
            nets, _ = nam_a2.load_file(path)
            self.check_file(path, nets)


class HeldNotes(unittest.TestCase):
    """The held-note stretches: deterministic from the seed, validation apart from training."""

    @staticmethod
    def notes(x):
        """(start, end) of the sounding stretches between the silent gaps."""
        live = np.abs(x) > 0
        edges = np.flatnonzero(np.diff(live.astype(int)))
        starts, ends = edges[::2] + 1, edges[1::2] + 1
        return [(a, b) for a, b in zip(starts, ends) if b - a > signals.SR // 2]

    def test_repeatable_and_validation_differs(self):
        a, b = signals.tone_signal(1), signals.tone_signal(1)
        np.testing.assert_array_equal(a, b)
        self.assertFalse(np.array_equal(signals.tone_signal(2)[:48000 * 5], a[:48000 * 5]))
        v = signals.validation_tone_signal(1)
        self.assertGreater(len(a), 60 * signals.SR)
        self.assertGreater(len(v), 15 * signals.SR)
        self.assertFalse(np.array_equal(v[:len(v) // 2], a[:len(v) // 2]))

    def test_levels_and_pitches_in_range(self):
        x = signals.tone_signal(1).astype(np.float64)
        notes = self.notes(x)
        self.assertGreater(len(notes), 30)
        peaks = [20 * np.log10(np.max(np.abs(x[a:b]))) for a, b in notes]
        self.assertGreaterEqual(min(peaks), -40.01)
        self.assertLessEqual(max(peaks), 0.01)
        self.assertLess(min(peaks), -30)  # the range is used, not just its loud end
        self.assertGreater(max(peaks), -10)
        for a, b in notes:  # the strongest partial is the fundamental, within the guitar range
            seg = x[a:b] * np.hanning(b - a)
            f = np.argmax(np.abs(np.fft.rfft(seg))) * signals.SR / (b - a)
            self.assertTrue(78 <= f <= 1520, f)

    def test_kinds_hold_swell_and_decay(self):
        rng = np.random.default_rng(0)
        env = {}
        for kind in ("steady", "swell", "decay"):
            x = signals.held_note(rng, kind)
            q = len(x) // 4
            env[kind] = [np.max(np.abs(x[i * q:(i + 1) * q])) for i in range(4)]
        self.assertLess(abs(env["steady"][0] - env["steady"][3]), 0.05)
        self.assertLess(env["swell"][0], 0.5 * env["swell"][2])
        self.assertLess(env["decay"][3], 0.7 * env["decay"][0])


class SteadyToneCheck(unittest.TestCase):
    """THD and level of the steady-tone check, and its goal."""

    def tone(self, f, partials, seconds=0.5):
        t = np.arange(int(seconds * tone_check.SR)) / tone_check.SR
        return sum(a * np.sin(2 * np.pi * f * h * t + 0.3 * h) for h, a in partials)

    def test_thd_of_known_partials(self):
        cases = [  # (fundamental, [(harmonic, amplitude)], expected THD dB)
            (250.0, [(1, 0.1)], None),
            (330.0, [(1, 0.1), (2, 0.1 * 10 ** (-30 / 20))], -30.0),
            (82.0, [(1, 0.5), (2, 0.5 * 10 ** (-30 / 20)), (3, 0.5 * 10 ** (-40 / 20))], 10 * np.log10(1e-3 + 1e-4)),
            (1500.0, [(1, 0.01), (7, 0.01 * 10 ** (-50 / 20))], -50.0),
            (1000.0, [(1, 0.01), (8, 0.01)], None),  # the 8th harmonic is not counted
            (1234.5, [(1, 0.2), (3, 0.02)], -20.0),  # off the bin grid
        ]
        for f, partials, expected in cases:
            thd, level = tone_check.thd_and_level(self.tone(f, partials), f)
            if expected is None:
                self.assertLess(thd, -100, f)
            else:
                self.assertAlmostEqual(thd, expected, delta=0.05, msg=str(f))
            rms = np.sqrt(sum(a * a for _, a in partials) / 2)
            self.assertAlmostEqual(level, 20 * np.log10(rms), delta=0.01)

    def test_every_point_is_measured_where_its_tone_is(self):
        x = tone_check.tone_signal()
        rows = tone_check.measure(x)
        self.assertEqual(len(rows), len(tone_check.FREQS) * len(tone_check.LEVELS_DB))
        for f, l, thd, level in rows:
            self.assertLess(thd, -100, (f, l))
            self.assertAlmostEqual(level, l - 10 * np.log10(2), delta=0.02, msg=str((f, l)))
        # a model that distorts only the -24 dBFS 500 Hz tone is caught at that point only
        y = x.astype(np.float64).copy()
        (lo, hi), = [(i, i + 1) for i, p in enumerate(tone_check.points()) if p == (500.0, -24.0)]
        stretch = tone_check.measured_stretches(np.arange(len(y)))[lo]
        y[int(stretch[0]):int(stretch[-1]) + 1] += 0.3 * y[int(stretch[0]):int(stretch[-1]) + 1] ** 2 / 10 ** (-24 / 20)
        rows = tone_check.compare(y, x)
        bad = [(r["freq"], r["level"]) for r in rows if not r["thd_ok"]]
        self.assertEqual(bad, [(500.0, -24.0)])

    def test_goal(self):
        cases = [  # (model THD, circuit THD, level difference, THD ok, level ok)
            (-41.0, -150.0, 0.0, True, True),
            (-39.5, -150.0, 0.0, False, True),
            (-40.0, -61.0, 0.29, True, True),
            (-22.0, -20.0, -0.31, True, False),
            (-23.5, -20.0, 0.0, False, True),
            (-16.5, -20.0, 0.0, False, True),
            (-30.0, -50.0, 0.0, True, True),  # between clean and distorting: no THD goal
        ]
        for model, circuit, level, thd_ok, level_ok in cases:
            self.assertEqual(tone_check.judge(model, circuit, level), (thd_ok, level_ok),
                             (model, circuit, level))
        self.assertTrue(tone_check.in_goal_range(250.0, -40.0))
        self.assertTrue(tone_check.in_goal_range(1500.0, -12.0))
        self.assertFalse(tone_check.in_goal_range(165.0, -18.0))
        self.assertFalse(tone_check.in_goal_range(500.0, -6.0))


class BinExactSines(unittest.TestCase):
    """The held sines of stage 7: whole periods in every window of their steady part, and the
    input the model sees there is the steady tone alone."""

    def test_repeatable_and_validation_in_the_goal_range(self):
        (a, ta), (b, tb) = signals.sine_tones(1), signals.sine_tones(1)
        np.testing.assert_array_equal(a, b)
        self.assertEqual(ta, tb)
        v, tv = signals.validation_sine_tones(1)
        self.assertNotEqual([k for _, k, _ in ta[:20]], [k for _, k, _ in tv[:20]])
        bin_hz = signals.SR / signals.SINE_WINDOW
        for _, k, db in tv:
            self.assertTrue(tone_check.in_goal_range(k * bin_hz, round(db, 6)), (k * bin_hz, db))
        hz = [k * bin_hz for _, k, _ in ta]
        self.assertLess(min(hz), 100)
        self.assertGreater(max(hz), 1500)
        self.assertLess(min(db for _, _, db in ta), -40)

    def test_every_window_holds_whole_periods_of_the_tone_alone(self):
        x, table = signals.sine_tones(1)
        x = x.astype(np.float64)
        rf, w = nam_a2.RECEPTIVE_FIELD, signals.SINE_WINDOW
        for start, k, db in table:
            amp = 10 ** (db / 20)
            seen = x[start - rf:start + signals.SINE_STEADY]  # everything a window's output depends on
            n = np.arange(len(seen))
            basis = np.stack([np.sin(2 * np.pi * k * n / w), np.cos(2 * np.pi * k * n / w)], axis=1)
            coef, *_ = np.linalg.lstsq(basis, seen, rcond=None)
            self.assertAlmostEqual(np.hypot(*coef) / amp, 1.0, delta=1e-5)
            self.assertLess(np.max(np.abs(seen - basis @ coef)) / amp, 1e-5)
            for off in (0, signals.SINE_STEADY - w):
                spec = np.abs(np.fft.rfft(x[start + off:start + off + w])) ** 2
                self.assertGreater(spec[k] / np.sum(spec), 1 - 1e-9)


class HarmonicLoss(unittest.TestCase):
    """Stage 7's loss and score on bin-exact sine windows."""

    W = signals.SINE_WINDOW

    def sine(self, k, amp, h=1, phase=0.3):
        n = np.arange(self.W + nam_a2.RECEPTIVE_FIELD)
        return amp * np.sin(2 * np.pi * h * k * n / self.W + h * phase)

    def test_loss_counts_everything_but_the_fundamental_fully(self):
        k, amp, fw = 40, 0.1, 0.1
        x = self.sine(k, amp)
        cases = [  # (model output minus the target, the target's gain on the input, loss)
            (0 * x, 1.0, 0.0),
            (self.sine(k, amp * 1e-2, h=2), 1.0, 1e-4),       # a harmonic at -40 dB
            (self.sine(k, amp * 1e-2, h=5, phase=1.0), 1.0, 1e-4),
            (self.sine(k, amp * 1e-2), 1.0, fw * 1e-4),        # 1 % too loud
            (0 * x + 0.01, 1.0, 0.0),                          # an offset is inaudible
            (self.sine(k, amp * 1e-3, h=2), 0.01, 1e-4),  # target cut 40 dB: measured against the input less 20 dB
        ]
        for diff, gain, expected in cases:
            target = torch.tensor(gain * x[-self.W:])
            out = target + torch.tensor(diff[-self.W:])
            loss = harmonics.tone_loss(out[None], target[None], torch.tensor(x)[None], torch.tensor([k]), fw)
            self.assertAlmostEqual(float(loss[0]), expected, delta=1e-9 + 1e-6 * expected)

    def test_score_judges_each_validation_tone_by_the_goal(self):
        x, table = signals.validation_sine_tones(1)
        rf = nam_a2.RECEPTIVE_FIELD
        amps = {}
        for start, _, db in table:
            amps[start] = 10 ** (db / 20)

        def model(curve):
            return lambda xb: curve(xb[:, rf:])
        cases = [  # (model, tones outside the goal)
            (lambda v: v, 0),
            (lambda v: 1.02 * v, 0),                    # 0.17 dB louder
            (lambda v: 1.05 * v, len(table)),           # 0.42 dB louder
            (lambda v: v + 0.003 * v ** 2 / v.abs().max(dim=1, keepdim=True).values, 0),   # -56 dB
            (lambda v: v + 0.03 * v ** 2 / v.abs().max(dim=1, keepdim=True).values, len(table)),  # -36 dB
        ]
        for curve, outside in cases:
            fails, excess, worst = harmonics.score(model(curve), x, x, table)
            self.assertEqual(fails, outside)
            self.assertEqual(excess > 0, outside > 0)


class ShippedFiles(unittest.TestCase):
    def test_nineteen_files_in_the_documented_shape(self):
        for g in GAINS:
            path = os.path.join(ROOT, "resources", "BOOST-GAIN%s.wav.nam" % g)
            self.assertTrue(os.path.exists(path), path)
            with open(path) as f:
                text = f.read()
            self.assertTrue(text.startswith('{"version": "0.7.0"'))
            d = json.loads(text)
            self.assertEqual(list(d.keys()), TOP_KEYS)
            self.assertEqual(list(d["metadata"].keys())[:4], ["date", "loudness", "gain", "training"])
            self.assertEqual(d["metadata"]["gain"], float(g))
            self.assertEqual(d["sample_rate"], 48000)
            self.assertIsInstance(d["sample_rate"], int)
            subs = d["config"]["submodels"]
            self.assertEqual([s["max_value"] for s in subs], [0.5, 1.0])
            for s, ch, n in zip(subs, (3, 8), (1871, 12146)):
                self.assertEqual(s["model"]["config"]["layers"][0]["channels"], ch)
                self.assertEqual(len(s["model"]["weights"]), n)
            esr = d["metadata"]["training"]["validation_esr"]
            self.assertEqual(len(esr), 2)


class Training(unittest.TestCase):
    """Deterministic given the seed, and a resumed run equals an uninterrupted one."""

    def setUp(self):
        import train
        self.train = train
        self.saved = (train.CKPT, dict(train.RECIPE), train.RESOURCES)
        self.tmp = tempfile.mkdtemp()
        train.CKPT = self.tmp
        train.RESOURCES = tempfile.mkdtemp()
        train.RECIPE["validate_every"] = 2
        train.RECIPE["segment"] = 2400
        train.RECIPE["batch"] = 2
        if not os.path.exists(os.path.join(train.DATA, "train_in.wav")):
            self.skipTest("no rendered data (run train.py data)")

    def tearDown(self):
        shutil.rmtree(self.train.RESOURCES)
        self.train.CKPT, recipe, self.train.RESOURCES = self.saved
        self.train.RECIPE.clear()
        self.train.RECIPE.update(recipe)
        shutil.rmtree(self.tmp)

    def weights_after(self, plan, polish_plan=()):
        for f in glob.glob(os.path.join(self.tmp, "*")):
            os.unlink(f)
        for steps in plan:
            self.train.fit(1.0, 3, steps)
        if polish_plan:
            self.train.reseed(1.0, 3, 1.0, torch.load(self.train.ckpt_path(1.0, 3))["best_esr"], polish=True)
            for steps in polish_plan:
                self.train.fit(1.0, 3, steps)
        st = torch.load(self.train.ckpt_path(1.0, 3))
        return torch.cat([t.reshape(-1) for t in st["model"].values()])

    def ship_gain_1(self):
        """Puts the shipped GAIN1.0 file where the trainer looks for it; returns its two nets and
        the metadata of its submodels."""
        shipped = os.path.join(ROOT, "resources", "BOOST-GAIN1.0.wav.nam")
        shutil.copy(shipped, self.train.RESOURCES)
        nets, d = nam_a2.load_file(shipped)
        return nets, d["metadata"]["training"]["submodels"]

    def resumed_equals_uninterrupted(self):
        """Trains GAIN1.0's 8-channel submodel two steps from its checkpoint as it is, once in one
        go and once in two; asserts both give the same weights and returns the checkpoint."""
        snapshot = {f: open(f, "rb").read() for f in glob.glob(os.path.join(self.tmp, "*"))}

        def trained(plan):
            for f, data in snapshot.items():
                with open(f, "wb") as out:
                    out.write(data)
            for steps in plan:
                self.train.fit(1.0, 8, steps)
            return torch.load(self.train.ckpt_path(1.0, 8))

        a, b = trained([2]), trained([1, 2])
        self.assertTrue(all(torch.equal(a["model"][k], b["model"][k]) for k in a["model"]))
        return a

    def test_resumed_equals_uninterrupted_and_repeatable(self):
        a = self.weights_after([4])
        b = self.weights_after([2, 4])
        c = self.weights_after([4])
        self.assertTrue(torch.equal(a, b))
        self.assertTrue(torch.equal(a, c))

    def test_polish_phase_survives_a_resume(self):
        a = self.weights_after([4], [4])
        b = self.weights_after([4], [1, 4])
        self.assertTrue(torch.equal(a, b))
        st = torch.load(self.train.ckpt_path(1.0, 3))
        self.assertEqual(st["phase"], "polish")
        self.assertEqual(st["step"], 4)
        self.assertTrue(st["lineage"].startswith("polished from its own step"))
        # the run before the polish is kept beside it, and its steps are carried
        self.assertEqual(st["prior"]["steps"], 4)

    def test_balance_starts_from_the_best_scoring_run_and_resumes(self):
        import argparse
        t = self.train
        for f in glob.glob(os.path.join(self.tmp, "*")):
            os.unlink(f)
        t.fit(1.0, 3, 2)
        t.fit(1.0, 8, 4)
        t.reseed(1.0, 8, 1.0, torch.load(t.ckpt_path(1.0, 8))["best_esr"], polish=True)
        t.fit(1.0, 8, 4)
        xv, yv = t.load_pair("val", 1.0)
        scores = []
        for path in (t.ckpt_path(1.0, 8), t.ckpt_path(1.0, 8, "_run1")):
            net = nam_a2.WaveNetA2(8)
            net.load_state_dict(torch.load(path)["best"])
            scores.append(sum(t.validate_both(net, xv, yv)))
        t.cmd_balance(argparse.Namespace(gains=[1.0]))
        st = torch.load(t.ckpt_path(1.0, 8))
        self.assertEqual(st["phase"], "balance")
        self.assertAlmostEqual(st["best_score"], min(scores), places=9)
        self.assertAlmostEqual(st["best_score"], st["best_esr"] + st["best_quiet"], places=12)
        self.assertIn("balanced from", st["lineage"])
        self.assertTrue(os.path.exists(os.path.join(t.RESOURCES, "BOOST-GAIN1.0.wav.nam")))
        snapshot = {f: open(f, "rb").read() for f in glob.glob(os.path.join(self.tmp, "*"))}

        def balanced(plan):
            for f, data in snapshot.items():
                open(f, "wb").write(data)
            for steps in plan:
                t.fit(1.0, 8, steps)
            return torch.load(t.ckpt_path(1.0, 8))

        a, b = balanced([2]), balanced([1, 2])
        self.assertTrue(all(torch.equal(a["model"][k], b["model"][k]) for k in a["model"]))
        self.assertLessEqual(a["best_score"], min(scores))

    def test_held_note_stage_continues_from_the_shipped_file_and_resumes(self):
        import argparse
        t = self.train
        if not os.path.exists(os.path.join(t.DATA, "valtones_in.wav")):
            self.skipTest("no rendered held notes (run train.py data)")
        nets, meta = self.ship_gain_1()
        t.cmd_steady(argparse.Namespace(gains=[1.0], channels=[8]))
        st = torch.load(t.ckpt_path(1.0, 8))
        self.assertEqual(st["phase"], "steady")
        self.assertEqual(st["step"], 0)
        # it starts from the weights the plug-in plays, and carries their history
        start = nam_a2.WaveNetA2(8)
        start.load_state_dict(st["model"])
        np.testing.assert_array_equal(start.export_weights(), nets[1].export_weights())
        self.assertAlmostEqual(st["prior"]["seconds"], meta[1]["cpu_seconds"], places=3)
        self.assertTrue(st["lineage"].startswith(meta[1]["lineage"] + "; held notes from its step"))
        self.assertAlmostEqual(st["best_score"], st["best_esr"] + st["best_quiet"] + st["best_held"], places=12)
        # the 3-channel submodel is imported as shipped and left alone
        st3 = torch.load(t.ckpt_path(1.0, 3))
        self.assertEqual((st3["phase"], st3["best_esr"]), ("shipped", meta[0]["validation_esr"]))
        self.assertIsNone(t.queue_entry(1.0, 3))
        self.assertGreater(t.queue_entry(1.0, 8)[0], 1000.0)
        a = self.resumed_equals_uninterrupted()
        self.assertLessEqual(a["best_score"], st["best_score"])
        self.assertLessEqual(a["best_esr"], t.steady_esr_limit(8))
        t.export(1.0)
        with open(os.path.join(t.RESOURCES, "BOOST-GAIN1.0.wav.nam")) as f:
            out = json.load(f)["metadata"]["training"]["submodels"]
        self.assertEqual(out[0]["validation_esr"], meta[0]["validation_esr"])
        self.assertAlmostEqual(out[1]["held_note_esr"], a["best_held"])

    def test_sine_stage_continues_from_the_shipped_file_and_resumes(self):
        import argparse
        t = self.train
        if not os.path.exists(os.path.join(t.DATA, "valsines_in.wav")):
            self.skipTest("no rendered held sines (run train.py data)")
        t.RECIPE.update(tones_mixed=1, tones_mixed_segment=2400, tones_windows=2, tones_validate_every=2)
        nets, meta = self.ship_gain_1()
        t.cmd_tones(argparse.Namespace(gains=[1.0], channels=[8]))
        st = torch.load(t.ckpt_path(1.0, 8))
        self.assertEqual((st["phase"], st["step"]), ("tones", 0))
        start = nam_a2.WaveNetA2(8)
        start.load_state_dict(st["model"])
        np.testing.assert_array_equal(start.export_weights(), nets[1].export_weights())
        self.assertTrue(st["lineage"].startswith(meta[1]["lineage"] + "; held sines from its step"))
        x, y = t.load_pair("valsines", 1.0)
        self.assertEqual(st["best_tones"], list(harmonics.score(start, x, y, signals.validation_sine_tones(1)[1])))
        self.assertGreater(t.queue_entry(1.0, 8)[0], 2000.0)
        a = self.resumed_equals_uninterrupted()
        self.assertLessEqual(tuple(a["best_tones"][:2]), tuple(st["best_tones"][:2]))
        self.assertLessEqual(max(a["best_esr"], a["best_quiet"]), t.steady_esr_limit(8))
        t.export(1.0)
        with open(os.path.join(t.RESOURCES, "BOOST-GAIN1.0.wav.nam")) as f:
            out = json.load(f)["metadata"]["training"]["submodels"]
        self.assertEqual(out[1]["validation_sines_outside_goal"], a["best_tones"][0])


if __name__ == "__main__":
    unittest.main()
