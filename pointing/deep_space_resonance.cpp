// The resonances of the deep-space model: orbits of about a day (synchronous) and eccentric
// orbits of about half a day, whose mean motion and mean longitude the earth's tesseral
// harmonics pull, integrated from the epoch.
#include <cmath>

#include "pointing/deep_space.h"
#include "pointing/orbit_constants.h"

namespace pointing::orbit {
namespace {

constexpr double rptim = 4.37526908801129966e-3;  // earth's rotation, radians per minute

}  // namespace

// Sorts the orbit by its mean motion and eccentricity and prepares what resonance needs: the
// strength of each harmonic, the starting angle xlamo_ and its drift xfact_. The constructor calls
// it after the secular rates are set, since xfact_ includes them. An orbit in neither class
// returns early with Resonance::none, and secular then skips the integrator.
void DeepSpace::resonance_start(const DeepSpaceStart& start, double sinim, double cosim,
                                double emsq) {
    const MeanElements& el = start.elements;
    const double nm = el.n, em = el.e;
    // Periods between 1200 and 1800 minutes, both ends excluded.
    if (nm > 0.0034906585 && nm < 0.0052359877) {
        resonance_ = Resonance::synchronous;
    } else if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) {
        resonance_ = Resonance::half_day;
    } else {
        return;
    }
    const double theta = std::fmod(start.gmst, two_pi);
    // By Kepler's third law this is the inverse of the semi-major axis in earth radii, about 0.24
    // for an orbit of 718 minutes.
    const double aonv = std::pow(nm / xke, two_thirds);
    const double cosisq = cosim * cosim;

    if (resonance_ == Resonance::half_day) {
        const double eoc = em * emsq;
        // The g values depend on the eccentricity alone, through polynomials that change at 0.65,
        // 0.7 and 0.715. At 0.68, for instance, g211 to g422 come from the upper set, g520 from
        // the quadratic, and g521, g532 and g533 still from the lower set. The boundary 0.65
        // belongs to the lower set, 0.7 to the upper.
        const double g201 = -0.306 - (em - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        if (em <= 0.65) {
            g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
            g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
            if (em > 0.715) {
                g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
            } else {
                g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
            }
        }
        if (em < 0.7) {
            g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        // The f values depend on the inclination alone. At inclination 0 each of them but f220,
        // which is 3, vanishes with the sine.
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 = 9.84375 * sinim *
                            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                             0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 =
            29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 =
            29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));

        constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9;
        constexpr double root52 = 1.1428639e-7, root54 = 2.1765803e-9;
        // temp1 is a running product that gains one factor of aonv for each degree of the
        // harmonics: squared for the 22 terms, then cubed, up to the fifth power for 52 and 54.
        // The blocks therefore cannot change places.
        double temp1 = 3.0 * nm * nm * aonv * aonv;
        double temp = temp1 * root22;
        d2201_ = temp * f220 * g201;
        d2211_ = temp * f221 * g211;
        temp1 *= aonv;
        temp = temp1 * root32;
        d3210_ = temp * f321 * g310;
        d3222_ = temp * f322 * g322;
        temp1 *= aonv;
        temp = 2.0 * temp1 * root44;
        d4410_ = temp * f441 * g410;
        d4422_ = temp * f442 * g422;
        temp1 *= aonv;
        temp = temp1 * root52;
        d5220_ = temp * f522 * g520;
        d5232_ = temp * f523 * g532;
        temp = 2.0 * temp1 * root54;
        d5421_ = temp * f542 * g521;
        d5433_ = temp * f543 * g533;
        // The resonant angle at the epoch, with node and sidereal time counted twice because the
        // satellite goes round twice a day. The end of resonance undoes this same sum, so the two
        // must stay matched.
        xlamo_ = std::fmod(el.m + el.node + el.node - theta - theta, two_pi);
        // The drift of that angle less the mean motion. The integrator adds its current mean
        // motion back, which leaves a small rate since the motion nearly cancels twice the earth's
        // rotation.
        xfact_ = start.mdot + dmdt_ + 2.0 * (start.nodedot + dnodt_ - rptim) - nm;
    } else {
        constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
        // For a circular equatorial orbit the three g values are 1, and f220, f311 and f330 are 3,
        // -1.5 and 15.
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        const double f330 = 1.875 * (1.0 + cosim) * (1.0 + cosim) * (1.0 + cosim);
        const double del = 3.0 * nm * nm * aonv * aonv;
        del2_ = 2.0 * del * f220 * g200 * q22;
        del3_ = 3.0 * del * f330 * g300 * q33 * aonv;
        del1_ = del * f311 * g310 * q31 * aonv;
        // Mean longitude measured from Greenwich. Unlike the half-day angle it contains the
        // perigee, so xfact_ takes in the perigee's rates as well.
        xlamo_ = std::fmod(el.m + el.node + el.argp - theta, two_pi);
        const double xpidot = start.argpdot + start.nodedot;
        xfact_ = start.mdot + xpidot - rptim + dmdt_ + domdt_ + dnodt_ - nm;
    }
}

// Overwrites the mean anomaly and mean motion in mean, and reads its node and perigee, which must
// already be those at t.
void DeepSpace::resonance(double t, MeanElements& mean) const {
    // The resonant mean longitude and mean motion, integrated from the epoch in steps of
    // 720 minutes, each a second-order Taylor step, and the remainder the same way.
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998;
    constexpr double g52 = 1.0508330, g54 = 4.4108898;
    // step2 is half the square of the step, the factor of the second-order term.
    constexpr double step = 720.0, step2 = 259200.0;
    const double no = start_.elements.n;
    double atime = 0.0, xli = xlamo_, xni = no;
    // A product above zero means a stored step on the same side of the epoch. With 1440 stored, t
    // = 2000 goes on from there, while t = 1000 and t = -800 start again from the epoch.
    if (reached_.atime * t > 0.0 && std::fabs(t) >= std::fabs(reached_.atime)) {
        atime = reached_.atime;
        xli = reached_.xli;
        xni = reached_.xni;
    }
    const double delt = t > atime ? step : -step;  // towards t, so that the loop ends
    double xndt = 0.0, xnddt = 0.0, xldot = 0.0, ft = 0.0;
    for (;;) {
        if (resonance_ == Resonance::synchronous) {
            // xndt is the rate of the mean motion and xnddt the rate of xndt: each sine is
            // differentiated by the longitude, giving the factors 2 and 3, and the sum is then
            // multiplied by the longitude's own rate xldot.
            xndt = del1_ * std::sin(xli - fasx2) + del2_ * std::sin(2.0 * (xli - fasx4)) +
                   del3_ * std::sin(3.0 * (xli - fasx6));
            xldot = xni + xfact_;
            xnddt = del1_ * std::cos(xli - fasx2) + 2.0 * del2_ * std::cos(2.0 * (xli - fasx4)) +
                    3.0 * del3_ * std::cos(3.0 * (xli - fasx6));
            xnddt *= xldot;
        } else {
            // Perigee at the start of the step, not at t, moved by the earth's field only. It
            // depends on atime, so it is worked out anew for each step, and xnddt treats it as
            // fixed within the step.
            const double xomi = start_.elements.argp + start_.argpdot * atime;
            const double x2omi = xomi + xomi, x2li = xli + xli;
            xndt = d2201_ * std::sin(x2omi + xli - g22) + d2211_ * std::sin(xli - g22) +
                   d3210_ * std::sin(xomi + xli - g32) + d3222_ * std::sin(-xomi + xli - g32) +
                   d4410_ * std::sin(x2omi + x2li - g44) + d4422_ * std::sin(x2li - g44) +
                   d5220_ * std::sin(xomi + xli - g52) + d5232_ * std::sin(-xomi + xli - g52) +
                   d5421_ * std::sin(xomi + x2li - g54) + d5433_ * std::sin(-xomi + x2li - g54);
            xldot = xni + xfact_;
            xnddt = d2201_ * std::cos(x2omi + xli - g22) + d2211_ * std::cos(xli - g22) +
                    d3210_ * std::cos(xomi + xli - g32) + d3222_ * std::cos(-xomi + xli - g32) +
                    d5220_ * std::cos(xomi + xli - g52) + d5232_ * std::cos(-xomi + xli - g52) +
                    2.0 * (d4410_ * std::cos(x2omi + x2li - g44) + d4422_ * std::cos(x2li - g44) +
                           d5421_ * std::cos(xomi + x2li - g54) +
                           d5433_ * std::cos(-xomi + x2li - g54));
            xnddt *= xldot;
        }
        // Tested after the rates are computed, because the remainder below needs them at atime.
        // For t = 1500 the loop steps from 0 to 720 and 1440 and leaves with ft = 60; for t = 720
        // it takes the full step and leaves with ft = 0.
        if (std::fabs(t - atime) < step) {
            ft = t - atime;
            break;
        }
        xli += xldot * delt + xndt * step2;
        xni += xndt * delt + xnddt * step2;
        atime += delt;
    }
    // Keeps the last whole step rather than t, so the stored steps stay on multiples of 720 and
    // the partial step never enters a later call.
    reached_ = {atime, xli, xni};
    const double n = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    const double theta = std::fmod(start_.gmst + t * rptim, two_pi);
    if (resonance_ == Resonance::synchronous) {
        // The definition of xlamo_ solved for the mean anomaly, with sidereal time now at t. The
        // result is not reduced to one turn.
        mean.m = xl - mean.node - mean.argp + theta;
    } else {
        mean.m = xl - 2.0 * mean.node + 2.0 * theta;
    }
    mean.n = n;
}

}  // namespace pointing::orbit
