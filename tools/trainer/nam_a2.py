"""The A2 WaveNet of the model format note, in PyTorch, with its importer and exporter.

The network computes exactly what the kit evaluates for one A2 submodel (one layer array,
23 "none"-gated LeakyReLU layers, active layer1x1, inactive head1x1, a kernel-16 head with
bias, head scale as the last weight). Convolutions are "valid": an input of T samples gives
T - receptive_field outputs, output k lining up with input sample k + receptive_field. Feeding
receptive_field zeros before a signal therefore reproduces the kit's state after prewarm.
"""
import collections
import datetime
import json

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

DILATIONS = [1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13,
             1, 3, 7, 17, 41, 101, 239]
KERNEL_SIZES = [6] * 14 + [15, 15] + [6] * 7
HEAD_KERNEL = 16
HEAD_SCALE = 0.01
NEGATIVE_SLOPE = 0.01
SAMPLE_RATE = 48000
VERSION = "0.7.0"
SUBMODELS = [(3, 0.5), (8, 1.0)]  # (channels, max_value)
RECEPTIVE_FIELD = sum(d * (k - 1) for d, k in zip(DILATIONS, KERNEL_SIZES)) + (HEAD_KERNEL - 1)
assert RECEPTIVE_FIELD == 6346


def weight_count(channels):
    c = channels
    n = c  # rechannel
    for k in KERNEL_SIZES:
        n += c * c * k + c + c + c * c + c
    n += c * HEAD_KERNEL + 1
    return n + 1  # head scale


class WaveNetA2(nn.Module):
    def __init__(self, channels, seed=None):
        super().__init__()
        c = channels
        self.channels = c
        gen = torch.Generator().manual_seed(seed) if seed is not None else None

        def uniform(shape, fan_in):
            bound = 1.0 / np.sqrt(fan_in)
            t = torch.rand(shape, generator=gen, dtype=torch.float32) * 2.0 - 1.0
            return nn.Parameter(t * bound)

        self.rechannel = uniform((c, 1, 1), 1)
        self.conv_w = nn.ParameterList([uniform((c, c, k), c * k) for k in KERNEL_SIZES])
        self.conv_b = nn.ParameterList([uniform((c,), c * k) for k in KERNEL_SIZES])
        self.mixin = nn.ParameterList([uniform((c, 1, 1), 1) for _ in KERNEL_SIZES])
        self.l1x1_w = nn.ParameterList([uniform((c, c, 1), c) for _ in KERNEL_SIZES])
        self.l1x1_b = nn.ParameterList([uniform((c,), c) for _ in KERNEL_SIZES])
        self.head_w = uniform((1, c, HEAD_KERNEL), c * HEAD_KERNEL)
        self.head_b = uniform((1,), c * HEAD_KERNEL)
        # The head scale is a fixed constant of the format's trainer, not a trained value.
        self.register_buffer("head_scale", torch.tensor(HEAD_SCALE, dtype=torch.float32))

    def forward(self, x):
        """x: (batch, T) -> (batch, T - RECEPTIVE_FIELD)."""
        u = x.unsqueeze(1)
        r = F.conv1d(u, self.rechannel)
        head_sum = None
        for i, (d, k) in enumerate(zip(DILATIONS, KERNEL_SIZES)):
            z = F.conv1d(r, self.conv_w[i], self.conv_b[i], dilation=d)
            n = z.shape[-1]
            z = z + F.conv1d(u[..., -n:], self.mixin[i])
            a = F.leaky_relu(z, NEGATIVE_SLOPE)
            head_sum = a if head_sum is None else head_sum[..., -n:] + a
            r = r[..., -n:] + F.conv1d(a, self.l1x1_w[i], self.l1x1_b[i])
        h = F.conv1d(head_sum, self.head_w, self.head_b)
        return (self.head_scale * h)[:, 0, :]

    # ---- flat weight list in the kit's order (format note 7.5) ----
    def _ordered_tensors(self):
        yield self.rechannel  # C x 1, row-major
        for i in range(len(KERNEL_SIZES)):
            yield self.conv_w[i]   # (out, in, kernel) in C order = 3.1
            yield self.conv_b[i]
            yield self.mixin[i]    # C x 1
            yield self.l1x1_w[i]   # C x C row-major
            yield self.l1x1_b[i]
        yield self.head_w          # (1, C, 16)
        yield self.head_b
        yield self.head_scale

    def export_weights(self):
        with torch.no_grad():
            flat = [t.detach().reshape(-1).to(torch.float32).cpu().numpy() for t in self._ordered_tensors()]
        w = np.concatenate(flat)
        assert w.size == weight_count(self.channels)
        return w

    def import_weights(self, weights):
        w = np.asarray(weights, dtype=np.float32)
        if w.size != weight_count(self.channels):
            raise ValueError("expected %d weights, got %d" % (weight_count(self.channels), w.size))
        pos = 0
        with torch.no_grad():
            for t in self._ordered_tensors():
                n = t.numel()
                t.copy_(torch.from_numpy(w[pos:pos + n].copy()).reshape(t.shape))
                pos += n


# ---- file writing ----

def _layer_array_config(channels):
    n = len(DILATIONS)
    film = {"active": False, "shift": True, "groups": 1}
    cfg = collections.OrderedDict()
    cfg["input_size"] = 1
    cfg["condition_size"] = 1
    cfg["head"] = {"out_channels": 1, "kernel_size": HEAD_KERNEL, "bias": True}
    cfg["channels"] = channels
    cfg["kernel_sizes"] = list(KERNEL_SIZES)
    cfg["dilations"] = list(DILATIONS)
    cfg["activation"] = [{"type": "LeakyReLU", "negative_slope": NEGATIVE_SLOPE} for _ in range(n)]
    cfg["bottleneck"] = channels
    cfg["head1x1"] = {"active": False, "out_channels": 1, "groups": 1}
    cfg["layer1x1"] = {"active": True, "groups": 1}
    cfg["groups_input"] = 1
    cfg["groups_input_mixin"] = 1
    for name in ("conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                 "activation_pre_film", "activation_post_film", "layer1x1_post_film",
                 "head1x1_post_film"):
        cfg[name] = dict(film)
    cfg["gating_mode"] = ["none"] * n
    cfg["secondary_activation"] = [None] * n
    cfg["slimmable"] = None
    return cfg


class _Float(float):
    """A float that always prints with a fraction or an exponent (never as an integer)."""


def _float_repr(v):
    s = repr(float(v))
    if not np.isfinite(v):
        raise ValueError("non-finite weight")
    return s  # Python's repr always has '.' or 'e' for floats ("0.0", "1e-08")


def date_object(when=None):
    when = when or datetime.datetime.now()
    return collections.OrderedDict([("year", when.year), ("month", when.month), ("day", when.day),
                                    ("hour", when.hour), ("minute", when.minute),
                                    ("second", when.second)])


def submodel_object(net):
    m = collections.OrderedDict()
    m["version"] = VERSION
    m["architecture"] = "WaveNet"
    cfg = collections.OrderedDict()
    cfg["layers"] = [_layer_array_config(net.channels)]
    cfg["head"] = None
    cfg["head_scale"] = HEAD_SCALE
    m["config"] = cfg
    m["weights"] = "@WEIGHTS@"
    m["sample_rate"] = SAMPLE_RATE
    return m


def model_file_text(nets, metadata):
    """nets: [3-channel WaveNetA2, 8-channel WaveNetA2]; metadata: ordered dict.

    Key order (as the plug-in's model files have them): version, metadata, architecture, config, weights,
    sample_rate. Weights are float32 values written as the shortest decimal of their double
    value, always with a fraction or an exponent.
    """
    top = collections.OrderedDict()
    top["version"] = VERSION
    top["metadata"] = metadata
    top["architecture"] = "SlimmableContainer"
    subs = []
    for net, (channels, max_value) in zip(nets, SUBMODELS):
        assert net.channels == channels
        subs.append(collections.OrderedDict([("max_value", max_value), ("model", submodel_object(net))]))
    top["config"] = {"submodels": subs}
    top["weights"] = []
    top["sample_rate"] = SAMPLE_RATE
    text = json.dumps(top)
    for net in nets:
        w = net.export_weights().astype(np.float64)
        wtext = "[" + ", ".join(_float_repr(v) for v in w) + "]"
        text = text.replace('"@WEIGHTS@"', wtext, 1)
    assert "@WEIGHTS@" not in text
    return text + "\n"


def load_file(path):
    """Reads a SlimmableContainer A2 file into [3-channel net, 8-channel net] (an importer)."""
    with open(path) as f:
        d = json.load(f)
    nets = []
    for sub in d["config"]["submodels"]:
        m = sub["model"]
        layer = m["config"]["layers"][0]
        assert layer["dilations"] == DILATIONS and layer["kernel_sizes"] == KERNEL_SIZES
        net = WaveNetA2(layer["channels"])
        net.import_weights(m["weights"])
        nets.append(net)
    return nets, d


def run(net, x, prewarm=True, chunk=480000):
    """Runs a float64 signal through the net as the kit would after a reset with prewarm. A long
    signal goes in chunks of `chunk` outputs, each with its receptive field of history, which
    gives the same samples as one pass in a fraction of the memory."""
    x = np.asarray(x, dtype=np.float32)
    if prewarm:
        x = np.concatenate([np.zeros(RECEPTIVE_FIELD, np.float32), x])
    xt = torch.from_numpy(x)
    out = []
    with torch.no_grad():
        for start in range(0, max(len(x) - RECEPTIVE_FIELD, 0), chunk):
            piece = xt[start:start + chunk + RECEPTIVE_FIELD]
            out.append(net(piece[None, :])[0])
    y = torch.cat(out) if out else torch.zeros(0)
    return y.numpy().astype(np.float64)
