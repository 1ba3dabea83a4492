#!/usr/bin/env python3
"""Writes distribution_oracle.txt: reference values for the statistics
helpers, computed with mpmath at 40 significant digits.

Lines (whitespace separated, values printed with 17 significant digits):
  erfinv    x            erfinv(x)
  chisq_p   chi  dof     upper-tail probability of chi
  chisq_q   dof  p       the chi with upper-tail probability 1 - p
  ibeta     x  p  q      regularised incomplete beta I_x(p, q)
  ibeta_inv p  q  alpha  the x with I_x(p, q) = alpha
  zig_x     i  x[i]      the ziggurat of exp(-x^2/2), 128 layers
  zig_f     i  f[i]

  python3 distribution_oracle_gen.py > distribution_oracle.txt
"""

import mpmath

mpmath.mp.dps = 40


def g(v):
    return "%.17g" % float(v)


def bisect(fn, lo, hi, increasing):
    """The root of a monotone fn in [lo, hi]."""
    lo, hi = mpmath.mpf(lo), mpmath.mpf(hi)
    for _ in range(200):
        mid = (lo + hi) / 2
        if (fn(mid) < 0) == increasing:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def chisq_upper(chi, dof):
    return mpmath.gammainc(mpmath.mpf(dof) / 2, chi / 2, mpmath.inf,
                           regularized=True)


def main():
    out = []
    xs = [-0.999999999, -0.9999, -0.99, -0.9, -0.5, -0.1, -1e-5, 0.0, 1e-8,
          0.01, 0.2, 0.3, 0.45, 0.6, 0.75, 0.8, 0.95, 0.975, 0.99, 0.995,
          0.999, 0.9999, 0.99999, 0.999999, 1 - 1e-8, 1 - 1e-10, 1 - 1e-12]
    for x in xs:
        out.append("erfinv %s %s" % (g(x), g(mpmath.erfinv(mpmath.mpf(x)))))

    dofs = [1, 2, 3, 4, 5, 7, 10, 20, 33, 64, 99, 149, 150, 151, 200, 255, 500, 1000]
    for dof in dofs:
        for scale in [0.05, 0.3, 0.7, 1.0, 1.3, 1.8, 2.5, 4.0]:
            chi = mpmath.mpf(dof) * scale + (0.5 if dof < 5 else 0)
            out.append("chisq_p %s %d %s" % (g(chi), dof, g(chisq_upper(chi, dof))))
        for p in [0.05, 0.5, 0.9, 0.95, 0.99, 0.999]:
            q = 1 - mpmath.mpf(p)
            chi = bisect(lambda c: chisq_upper(c, dof) - q, 0, 10 * dof + 100,
                         increasing=False)
            out.append("chisq_q %d %s %s" % (dof, g(p), g(chi)))

    shapes = [0.5, 1.0, 2.0, 3.5, 10.0, 40.0]
    for p in shapes:
        for q in shapes:
            for x in [0.001, 0.05, 0.2, 0.5, 0.7, 0.9, 0.999]:
                v = mpmath.betainc(p, q, 0, x, regularized=True)
                out.append("ibeta %s %s %s %s" % (g(x), g(p), g(q), g(v)))
            for alpha in [0.01, 0.1, 0.5, 0.8, 0.99]:
                a = mpmath.mpf(alpha)
                x = bisect(lambda t: mpmath.betainc(p, q, 0, t, regularized=True) - a,
                           0, 1, increasing=True)
                out.append("ibeta_inv %s %s %s %s" % (g(p), g(q), g(alpha), g(x)))

    r = mpmath.mpf("3.442619855899")
    f = lambda t: mpmath.exp(-t * t / 2)
    v = r * f(r) + mpmath.sqrt(mpmath.pi / 2) * mpmath.erfc(r / mpmath.sqrt(2))
    x = [mpmath.mpf(0)] * 129
    x[0], x[1] = v / f(r), r
    for i in range(1, 127):
        x[i + 1] = mpmath.sqrt(-2 * mpmath.log(f(x[i]) + v / x[i]))
    for i in range(129):
        out.append("zig_x %d %s" % (i, g(x[i])))
        out.append("zig_f %d %s" % (i, g(f(x[i]))))
    print("\n".join(out))


if __name__ == "__main__":
    main()
