#!/usr/bin/env python3
"""Writes the golden tables the signal-processing tests compare against.

Run by hand with Debian's python3-numpy and python3-scipy (scripts/install-deps.sh --extras):
    python3 tests/processing/support/golden/make_golden_tables.py
The output files beside this script are checked in; the tests do not need numpy or scipy.

Each line of a table is "<key> : <values>", values separated by blanks. The inputs are rounded
to single precision before the reference is computed in double, so that only the precision of
the computation under test differs.
"""

import os

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))


def fmt(values, digits=12):
    return " ".join("%.*g" % (digits, v) for v in values)


def test_input(n, seed):
    """A deterministic signal: two tones, a step and some noise, rounded to float32."""
    rng = np.random.RandomState(seed)
    i = np.arange(n)
    x = (np.sin(2 * np.pi * 0.031 * i) + 0.5 * np.cos(2 * np.pi * 0.27 * i + 0.3)
         + 0.25 * (i > n // 3) + 0.1 * rng.standard_normal(n) + 0.2)
    return x.astype(np.float32).astype(np.float64)


def butterworth(out):
    # Cut-off as a fraction of the sample rate; scipy takes it as a fraction of Nyquist.
    for kind, btype in ((1, "lowpass"), (2, "highpass")):
        for order in range(1, 13):
            for cutoff in (0.01, 0.05, 0.1, 0.2, 0.3, 0.45):
                b, a = signal.butter(order, 2.0 * cutoff, btype=btype)
                b = b / a[0]
                a = a / a[0]
                out.write("butter %d %d %g : %s\n" % (kind, order, cutoff,
                                                      fmt(np.concatenate([b, a]), 17)))


def dft(out):
    for n in (1, 2, 3, 8, 15, 64, 100, 125, 127, 360, 1000, 1001):
        x = test_input(n, n)
        spectrum = np.fft.fft(x)
        out.write("real_in %d : %s\n" % (n, fmt(x)))
        out.write("full_re %d : %s\n" % (n, fmt(spectrum.real)))
        out.write("full_im %d : %s\n" % (n, fmt(spectrum.imag)))
        out.write("power %d : %s\n" % (n, fmt(np.abs(spectrum) ** 2)))
        re = test_input(n, n + 1)
        im = test_input(n, n + 2)
        inverse = np.fft.ifft(re + 1j * im)  # divides by n
        out.write("complex_in_re %d : %s\n" % (n, fmt(re)))
        out.write("complex_in_im %d : %s\n" % (n, fmt(im)))
        out.write("inverse_re %d : %s\n" % (n, fmt(inverse.real)))
        out.write("inverse_im %d : %s\n" % (n, fmt(inverse.imag)))


def autocorrelation(out):
    for n in (16, 100, 1000, 3000):
        x = test_input(n, 7 * n)
        out.write("ac_in %d : %s\n" % (n, fmt(x)))
        y = x - x.mean()
        full = np.correlate(y, y, mode="full")[n - 1:]  # lags 0 .. n - 1
        # The long input takes the transform path of the correlation; half its length is what
        # the damped-AC estimate asks.
        for m in ((n // 2,) if n > 1000 else (n // 2, n, n + 5)):
            r = np.zeros(m)
            lags = min(m, n)
            r[:lags] = full[:lags]
            for kind in range(4):
                if kind == 0:
                    v = r
                elif kind == 1:
                    v = r / n
                elif kind == 2:
                    v = np.zeros(m)
                    v[:lags] = r[:lags] / (n - np.arange(lags))
                else:
                    v = r / r[0]
                out.write("ac %d %d %d : %s\n" % (n, m, kind, fmt(v)))


def main():
    with open(os.path.join(HERE, "butterworth.txt"), "w") as out:
        out.write("# butter <kind 1 low 2 high> <order> <cutoff / sample rate> : b0..bN a0..aN\n")
        butterworth(out)
    with open(os.path.join(HERE, "dft.txt"), "w") as out:
        out.write("# forward DFT (unnormalised), power spectrum and inverse DFT (divided by n)\n")
        dft(out)
    with open(os.path.join(HERE, "autocorrelation.txt"), "w") as out:
        out.write("# ac <n> <lags> <type> : lags of the mean-free input; type 0 sums, 1 / n,"
                  " 2 / (n - lag), 3 / lag 0\n")
        autocorrelation(out)


if __name__ == "__main__":
    main()
