/*
 * Works out once, from the elements at the epoch, how strongly the sun and the moon pull on an
 * orbit, and then applies that pull at a given time. The constructor fills the coefficients and
 * rates, the same formulas serving both bodies, and ends by classifying the orbit for resonance.
 * After that, secular adds the steady drift to the mean elements and hands a resonant orbit to the
 * integrator, and periodic adds the swings that follow the two bodies round their orbits. Both
 * change the caller's elements in place and leave the coefficients alone.
 */
#include "pointing/deep_space.h"

#include <cmath>

#include "pointing/orbit_constants.h"

namespace pointing::orbit {
namespace {

// The sun's and the moon's eccentricities and mean motions (radians per minute).
constexpr double zes = 0.01675, zel = 0.05490;
constexpr double zns = 1.19459e-5, znl = 1.5835218e-4;

// The coefficients of one body's pull on the orbit (sun or moon): the s and z terms of the
// model, worked out on the orbit's elements at the epoch.
struct Body {
    double s1, s2, s3, s4, s5, s6, s7;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

// Each pair is a cosine and a sine: g for the argument, i for the inclination, h for the node of
// the satellite less that of the body.
struct Orientation {
    double cosg, sing, cosi, sini, cosh, sinh;  // of the body's orbit relative to the satellite's
};

// The sun and the moon differ here only in b and cc. The eccentricity must stay below 1 and n
// above 0, since both the root of 1 - e * e and n are divided by.
Body body_terms(const Orientation& b, double cc, double n, double e, double sinim, double cosim,
                double sinomm, double cosomm) {
    const double emsq = e * e, betasq = 1.0 - emsq, rtemsq = std::sqrt(betasq);
    // Two perpendicular unit vectors in the plane of the body's orbit, resolved along the
    // satellite's axes: a1, a2, a5 are the first and a3, a4, a6 the second, in the order along the
    // node, in the plane at right angles to it, and along the orbit's normal.
    const double a1 = b.cosg * b.cosh + b.sing * b.cosi * b.sinh;
    const double a3 = -b.sing * b.cosh + b.cosg * b.cosi * b.sinh;
    const double a7 = -b.cosg * b.sinh + b.sing * b.cosi * b.cosh;
    const double a8 = b.sing * b.sini;
    const double a9 = b.sing * b.sinh + b.cosg * b.cosi * b.cosh;
    const double a10 = b.cosg * b.sini;
    const double a2 = cosim * a7 + sinim * a8;
    const double a4 = cosim * a9 + sinim * a10;
    const double a5 = -sinim * a7 + cosim * a8;
    const double a6 = -sinim * a9 + cosim * a10;

    // The in-plane components turned by the argument of perigee: x1 and x2 lie along the perigee,
    // x3 and x4 at right angles to it.
    const double x1 = a1 * cosomm + a2 * sinomm;
    const double x2 = a3 * cosomm + a4 * sinomm;
    const double x3 = -a1 * sinomm + a2 * cosomm;
    const double x4 = -a3 * sinomm + a4 * cosomm;
    const double x5 = a5 * sinomm;
    const double x6 = a6 * sinomm;
    const double x7 = a5 * cosomm;
    const double x8 = a6 * cosomm;

    Body r{};
    // z31 to z33 come first because z1 to z3 take them in twice, with emsq just below and with
    // betasq near the end.
    r.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    r.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    r.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    r.z1 = 3.0 * (a1 * a1 + a2 * a2) + r.z31 * emsq;
    r.z2 = 6.0 * (a1 * a3 + a2 * a4) + r.z32 * emsq;
    r.z3 = 3.0 * (a3 * a3 + a4 * a4) + r.z33 * emsq;
    r.z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    r.z12 = -6.0 * (a1 * a6 + a3 * a5) +
            emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    r.z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    r.z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    r.z22 =
        6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    r.z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // Doubling must follow the emsq term: z1 becomes 6 * (a1 * a1 + a2 * a2) + (1 + emsq) * z31,
    // the factor being 2 * emsq + 1 - emsq.
    r.z1 = r.z1 + r.z1 + betasq * r.z31;
    r.z2 = r.z2 + r.z2 + betasq * r.z32;
    r.z3 = r.z3 + r.z3 + betasq * r.z33;
    r.s3 = cc / n;
    r.s2 = -0.5 * r.s3 / rtemsq;
    r.s4 = r.s3 * rtemsq;
    // A circular orbit has s1 = 0, so neither body then changes its eccentricity, steadily or
    // periodically.
    r.s1 = -15.0 * e * r.s4;
    r.s5 = x1 * x3 + x2 * x4;
    r.s6 = x2 * x3 + x1 * x4;
    r.s7 = x2 * x4 - x1 * x3;
    return r;
}

// The f2, f3 and sin(f) of a body's true anomaly at mean anomaly zm, eccentricity ze.
struct Phase {
    double f2, f3, sinzf;
};
// The true anomaly is taken to the first order of the eccentricity, without solving Kepler's
// equation. At zm = 0 the result is f2 = -0.25, f3 = 0 and sinzf = 0, so the periodic terms do not
// vanish there.
Phase phase(double zm, double ze) {
    const double zf = zm + 2.0 * ze * std::sin(zm);
    const double sinzf = std::sin(zf);
    return {0.5 * sinzf * sinzf - 0.25, -0.5 * sinzf * std::cos(zf), sinzf};
}

}  // namespace

DeepSpace::DeepSpace(const DeepSpaceStart& start) : start_(start) {
    const MeanElements& el = start.elements;
    const double sinim = std::sin(el.i), cosim = std::cos(el.i);
    const double snodm = std::sin(el.node), cnodm = std::cos(el.node);
    const double sinomm = std::sin(el.argp), cosomm = std::cos(el.argp);
    const double emsq = el.e * el.e;

    // Where the moon's orbit stands on the day of the epoch.
    const double day = start.epoch + 18261.5;
    // day counts from noon on 31 December 1899. The moon's node runs backwards, once round in
    // about 6798 days; fmod may leave a negative angle, which the sines and cosines below accept.
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, two_pi);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    // The cosine stays between 0.878 and 0.949, an inclination to the equator of about 18.3 to
    // 28.6 degrees, so zsinil never comes near zero as a divisor.
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    zx = gam + std::atan2(zx, zy) - xnodce;

    // The sun's node is the origin of right ascension, so its h is the satellite's node itself.
    // For the moon the last two entries are the cosine and sine of the satellite's node minus the
    // moon's.
    const Orientation sun{0.1945905, -0.98088458, 0.91744867, 0.39785416, cnodm, snodm};
    const Orientation moon{std::cos(zx),
                           std::sin(zx),
                           zcosil,
                           zsinil,
                           zcoshl * cnodm + zsinhl * snodm,
                           snodm * zcoshl - cnodm * zsinhl};
    const Body s = body_terms(sun, 2.9864797e-6, el.n, el.e, sinim, cosim, sinomm, cosomm);
    const Body l = body_terms(moon, 4.7968065e-7, el.n, el.e, sinim, cosim, sinomm, cosomm);

    zmol_ = std::fmod(4.7199672 + 0.22997150 * day - gam, two_pi);
    zmos_ = std::fmod(6.2565837 + 0.017201977 * day, two_pi);

    // The digit 2 marks a factor of f2, 3 of f3 and 4 of sinzf in periodic. The moon's block below
    // repeats these formulas with its own terms and eccentricity, so the two must change together.
    se2_ = 2.0 * s.s1 * s.s6;
    se3_ = 2.0 * s.s1 * s.s7;
    si2_ = 2.0 * s.s2 * s.z12;
    si3_ = 2.0 * s.s2 * (s.z13 - s.z11);
    sl2_ = -2.0 * s.s3 * s.z2;
    sl3_ = -2.0 * s.s3 * (s.z3 - s.z1);
    sl4_ = -2.0 * s.s3 * (-21.0 - 9.0 * emsq) * zes;
    sgh2_ = 2.0 * s.s4 * s.z32;
    sgh3_ = 2.0 * s.s4 * (s.z33 - s.z31);
    sgh4_ = -18.0 * s.s4 * zes;
    sh2_ = -2.0 * s.s2 * s.z22;
    sh3_ = -2.0 * s.s2 * (s.z23 - s.z21);

    ee2_ = 2.0 * l.s1 * l.s6;
    e3_ = 2.0 * l.s1 * l.s7;
    xi2_ = 2.0 * l.s2 * l.z12;
    xi3_ = 2.0 * l.s2 * (l.z13 - l.z11);
    xl2_ = -2.0 * l.s3 * l.z2;
    xl3_ = -2.0 * l.s3 * (l.z3 - l.z1);
    xl4_ = -2.0 * l.s3 * (-21.0 - 9.0 * emsq) * zel;
    xgh2_ = 2.0 * l.s4 * l.z32;
    xgh3_ = 2.0 * l.s4 * (l.z33 - l.z31);
    xgh4_ = -18.0 * l.s4 * zel;
    xh2_ = -2.0 * l.s2 * l.z22;
    xh3_ = -2.0 * l.s2 * (l.z23 - l.z21);

    // Secular rates. The node's rate is left out next to an equatorial orbit, where it is
    // not defined.
    const bool near_equatorial = el.i < 5.2359877e-2 || el.i > pi - 5.2359877e-2;
    const double ses = s.s1 * zns * s.s5;
    const double sis = s.s2 * zns * (s.z11 + s.z13);
    const double sls = -zns * s.s3 * (s.z1 + s.z3 - 14.0 - 6.0 * emsq);
    const double sghs = s.s4 * zns * (s.z31 + s.z33 - 6.0);
    // The limit is 3 degrees from either equatorial direction. At 2 degrees shs is zero and sgs
    // equals sghs; the test on sinim also keeps an inclination of exactly 0 from dividing by zero.
    double shs = near_equatorial ? 0.0 : -zns * s.s2 * (s.z21 + s.z23);
    if (sinim != 0.0) shs = shs / sinim;
    const double sgs = sghs - cosim * shs;

    dedt_ = ses + l.s1 * znl * l.s5;
    didt_ = sis + l.s2 * znl * (l.z11 + l.z13);
    dmdt_ = sls - znl * l.s3 * (l.z1 + l.z3 - 14.0 - 6.0 * emsq);
    const double sghl = l.s4 * znl * (l.z31 + l.z33 - 6.0);
    const double shll = near_equatorial ? 0.0 : -znl * l.s2 * (l.z21 + l.z23);
    domdt_ = sgs + sghl;
    dnodt_ = shs;
    if (sinim != 0.0) {
        // Perigee is measured from the node, so it gives back the node's motion times the cosine
        // of the inclination, as sgs does for the sun.
        domdt_ -= cosim / sinim * shll;
        dnodt_ += shll / sinim;
    }
    // Has to come last: the resonant drift is built from dmdt_, domdt_ and dnodt_.
    resonance_start(start, sinim, cosim, emsq);
}

// The rates are per minute and simply multiplied by t. The resonance follows them because it
// derives the mean anomaly from the node and perigee already moved to t, replacing the value added
// here.
void DeepSpace::secular(double t, MeanElements& mean) const {
    mean.e += dedt_ * t;
    mean.i += didt_ * t;
    mean.argp += domdt_ * t;
    mean.node += dnodt_ * t;
    mean.m += dmdt_ * t;
    if (resonance_ != Resonance::none) resonance(t, mean);
}

void DeepSpace::periodic(double t, MeanElements& osc) const {
    const Phase s = phase(zmos_ + zns * t, zes);
    const double ses = se2_ * s.f2 + se3_ * s.f3;
    const double sis = si2_ * s.f2 + si3_ * s.f3;
    const double sls = sl2_ * s.f2 + sl3_ * s.f3 + sl4_ * s.sinzf;
    const double sghs = sgh2_ * s.f2 + sgh3_ * s.f3 + sgh4_ * s.sinzf;
    const double shs = sh2_ * s.f2 + sh3_ * s.f3;
    const Phase l = phase(zmol_ + znl * t, zel);
    const double sel = ee2_ * l.f2 + e3_ * l.f3;
    const double sil = xi2_ * l.f2 + xi3_ * l.f3;
    const double sll = xl2_ * l.f2 + xl3_ * l.f3 + xl4_ * l.sinzf;
    const double sghl = xgh2_ * l.f2 + xgh3_ * l.f3 + xgh4_ * l.sinzf;
    const double shll = xh2_ * l.f2 + xh3_ * l.f3;

    const double pe = ses + sel, pinc = sis + sil, pl = sls + sll;
    double pgh = sghs + sghl, ph = shs + shll;
    osc.i += pinc;
    osc.e += pe;
    // Taken after the inclination has moved, so both branches work with the perturbed angle.
    const double sinip = std::sin(osc.i), cosip = std::cos(osc.i);
    // 0.2 radians is about 11.5 degrees. Dividing by the sine there enlarges ph about five times,
    // and further down it would grow without bound; a negative inclination also goes to the other
    // branch.
    if (osc.i >= 0.2) {
        ph /= sinip;
        pgh -= cosip * ph;
        osc.argp += pgh;
        osc.node += ph;
        osc.m += pl;
        return;
    }
    // Near the equator the node is ill-defined: the terms are applied to the components of
    // the orbit's normal instead (Lyddane), and the node taken back from them in the quadrant
    // nearest the old one.
    const double sinop = std::sin(osc.node), cosop = std::cos(osc.node);
    const double alfdp = sinip * sinop + (ph * cosop + pinc * cosip * sinop);
    const double betdp = sinip * cosop + (-ph * sinop + pinc * cosip * cosop);
    const double node = std::fmod(osc.node, two_pi);
    // The sum of anomaly, perigee and cosip times node, perturbations included. It stays defined
    // when the node is not, and fixes the perigee below.
    const double xls = osc.m + osc.argp + cosip * node + (pl + pgh - pinc * node * sinip);
    double new_node = std::atan2(alfdp, betdp);
    // For a node of 6.2 and an arc tangent of -0.05 the gap is 6.25, so a whole turn is added and
    // the new node is about 6.23.
    if (std::fabs(node - new_node) > pi) new_node += new_node < node ? two_pi : -two_pi;
    osc.node = new_node;
    osc.m += pl;
    // Solved from xls with the new anomaly and node, so it must follow both assignments.
    osc.argp = xls - osc.m - cosip * osc.node;
}

}  // namespace pointing::orbit
