/*
 * Predicts a satellite's position and velocity from a set of mean orbital elements. Orbit::from
 * checks the elements, converts their units and works out once the coefficients that do not depend
 * on time; Orbit::at then applies, in this order, secular drift and drag, long-period terms,
 * Kepler's equation and short-period terms. Orbits with a period of 225 minutes or more also carry
 * a deep-space part, which at() calls once for secular and once for periodic changes. Bad elements
 * fail in from(), while trouble at a given time is reported in the state's fault. Inside, lengths
 * are earth radii, times minutes and angles radians.
 */
#include "pointing/sgp4.h"

#include <cmath>

#include "pointing/orbit_constants.h"

namespace pointing {
namespace {

using namespace orbit;

// Days from 0 h on 31 December 1949 to 0 h on 31 December of the year before.
double days_before_year(int year) {
    double days = 0.0;
    // For 1953 this adds 365, 365 and 366, giving 1096; for 1950 neither loop runs and the result
    // is 0.
    for (int y = 1950; y < year; ++y) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        days += leap ? 366.0 : 365.0;
    }
    for (int y = year; y < 1950; ++y) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        days -= leap ? 366.0 : 365.0;
    }
    return days;
}

}  // namespace

std::string_view describe(OrbitFault fault) {
    // There is no default case, so a compiler can warn when a new fault has no text here; the
    // return after the switch covers values outside the enumeration.
    switch (fault) {
        case OrbitFault::none:
            return "no fault";
        case OrbitFault::eccentricity:
            return "the mean eccentricity is out of range";
        case OrbitFault::mean_motion:
            return "the mean motion is not positive";
        case OrbitFault::perturbed_eccentricity:
            return "the perturbed eccentricity is out of range";
        case OrbitFault::semi_latus_rectum:
            return "the semi-latus rectum is negative";
        case OrbitFault::decayed:
            return "the satellite has decayed";
        case OrbitFault::time_out_of_range:
            return "the time is not finite or more than a century from the epoch";
        case OrbitFault::not_finite:
            return "the model gives no finite value for these elements";
    }
    return "unknown fault";
}

double greenwich_sidereal_time(double julian_date_ut1) {
    // Julian centuries of 36525 days since noon on 1 January 2000.
    const double t = (julian_date_ut1 - 2451545.0) / 36525.0;
    const double seconds = -6.2e-6 * t * t * t + 0.093104 * t * t +
                           (876600.0 * 3600.0 + 8640184.812866) * t + 67310.54841;
    // At t = 0 the sum is 67310.54841 s, or about 280.46 degrees. fmod keeps the sign of its
    // argument, so dates before that epoch can come out negative and are lifted by a full turn.
    double gmst = std::fmod(seconds * deg / 240.0, two_pi);  // 240 s of time to the degree
    if (gmst < 0.0) gmst += two_pi;
    return gmst;
}

host::Result<Orbit> Orbit::from(const ElementSet& set) {
    using Out = host::Result<Orbit>;
    // The negated form also refuses NaN. An eccentricity of 1 or more would make omeosq zero or
    // negative, and it is both a divisor and under a square root below.
    if (!(set.eccentricity >= 0.0 && set.eccentricity < 1.0)) {
        return Out::failure(std::string(describe(OrbitFault::eccentricity)));
    }
    if (!(set.mean_motion > 0.0) || !std::isfinite(set.mean_motion)) {
        return Out::failure(std::string(describe(OrbitFault::mean_motion)));
    }
    Orbit o;
    // Through the Julian date, as the model's own element reader does: the day's fraction is
    // added to the Julian date of its midnight, and the epoch taken from that sum, so that the
    // epoch rounds as the published verification run's does.
    const double whole_day = std::floor(set.epoch_day);
    // 2433281.5 is 0 h on 31 December 1949 and the day of the year counts from 1, so day 1.5 of
    // 1950 gives 2433283.0, noon on 1 January.
    const double julian_date =
        (2433281.5 + days_before_year(set.epoch_year) + whole_day) + (set.epoch_day - whole_day);
    o.epoch_ = julian_date - 2433281.5;
    o.gmst_ = greenwich_sidereal_time(o.epoch_ + 2433281.5);
    o.ecco_ = set.eccentricity;
    o.inclo_ = set.inclination * deg;
    o.nodeo_ = set.raan * deg;
    o.argpo_ = set.arg_perigee * deg;
    o.mo_ = set.mean_anomaly * deg;
    o.bstar_ = set.bstar;
    // Revolutions a day become radians a minute: 15 a day is about 0.0654.
    const double no_kozai = set.mean_motion / (minutes_per_day / two_pi);

    // The mean motion of the elements is Kozai's; the model works with Brouwer's.
    const double eccsq = o.ecco_ * o.ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(o.inclo_);
    const double cosio2 = cosio * cosio;
    const double ak = std::pow(xke / no_kozai, two_thirds);
    const double d1 = 0.75 * j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    // The correction depends on the semi-major axis, which itself depends on the corrected motion.
    // So del is found from the uncorrected axis first, then once more from the improved axis adel.
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    o.no_ = no_kozai / (1.0 + del);

    const double ao = std::pow(xke / o.no_, two_thirds);
    const double sinio = std::sin(o.inclo_);
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    o.con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - o.ecco_);

    // The atmosphere's reference heights move down for a perigee under 156 km.
    const double ss = s_km / earth_radius + 1.0;
    double sfour = ss;
    double qzms24 = std::pow((q0_km - s_km) / earth_radius, 4.0);
    const double perigee_km = (rp - 1.0) * earth_radius;
    // A perigee below 220 km keeps only the leading drag terms; the higher powers of time are
    // neither prepared here nor applied in at().
    o.simple_drag_ = rp < 220.0 / earth_radius + 1.0;
    if (perigee_km < 156.0) {
        // The two limits join without a jump: a perigee of 156 km gives 78, the usual s_km, and
        // one of 98 km gives 20, the floor for anything lower. A perigee of 120 km gives 42. The
        // value is in kilometres until the last line of the block makes it a distance from the
        // earth's centre in earth radii.
        sfour = perigee_km < 98.0 ? 20.0 : perigee_km - s_km;
        qzms24 = std::pow((q0_km - sfour) / earth_radius, 4.0);
        sfour = sfour / earth_radius + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    o.eta_ = ao * o.ecco_ * tsi;
    const double etasq = o.eta_ * o.eta_;
    const double eeta = o.ecco_ * o.eta_;
    // The absolute value keeps the base positive for the power 3.5 below, which would be NaN for a
    // negative one.
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * o.no_ *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * j2 * tsi / psisq * o.con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    o.cc1_ = o.bstar_ * cc2;
    double cc3 = 0.0;
    // The eccentricity is a divisor, so a nearly circular orbit leaves this term at zero.
    if (o.ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * j3_over_j2 * o.no_ * sinio / o.ecco_;
    o.x1mth2_ = 1.0 - cosio2;
    o.cc4_ =
        2.0 * o.no_ * coef1 * ao * omeosq *
        (o.eta_ * (2.0 + 0.5 * etasq) + o.ecco_ * (0.5 + 2.0 * etasq) -
         j2 * tsi / (ao * psisq) *
             (-3.0 * o.con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
              0.75 * o.x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * o.argpo_)));
    o.cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

    const double cosio4 = cosio2 * cosio2;
    // temp1 carries J2, temp2 its square and temp3 J4; the rates below are sums of these in
    // radians a minute. The leading part of the perigee's rate has the factor con42, which
    // vanishes at an inclination of about 63.4 degrees.
    const double temp1 = 1.5 * j2 * pinvsq * o.no_;
    const double temp2 = 0.5 * temp1 * j2 * pinvsq;
    const double temp3 = -0.46875 * j4 * pinvsq * pinvsq * o.no_;
    o.mdot_ = o.no_ + 0.5 * temp1 * rteosq * o.con41_ +
              0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    o.argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
                 temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    o.nodedot_ =
        xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    o.omgcof_ = o.bstar_ * cc3 * std::cos(o.argpo_);
    // eeta holds the square of the eccentricity, so the same limit as for cc3 guards this
    // division.
    if (o.ecco_ > 1.0e-4) o.xmcof_ = -two_thirds * coef * o.bstar_ / eeta;
    o.nodecf_ = 3.5 * omeosq * xhdot1 * o.cc1_;
    o.t2cof_ = 1.5 * o.cc1_;
    // At an inclination of 180 degrees the factor's divisor is held off zero.
    const double one_plus_cos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : 1.5e-12;
    o.xlcof_ = -0.25 * j3_over_j2 * sinio * (3.0 + 5.0 * cosio) / one_plus_cos;
    o.aycof_ = -0.5 * j3_over_j2 * sinio;
    // This and sinmao_ are the epoch values of terms that at() evaluates again and subtracts, so
    // that those corrections start from zero at t = 0.
    o.delmo_ = std::pow(1.0 + o.eta_ * std::cos(o.mo_), 3.0);
    o.sinmao_ = std::sin(o.mo_);
    o.x7thm1_ = 7.0 * cosio2 - 1.0;

    const double coefficients[] = {o.no_,      o.cc1_,    o.cc4_,    o.cc5_,   o.mdot_,  o.argpdot_,
                                   o.nodedot_, o.nodecf_, o.omgcof_, o.xmcof_, o.delmo_, o.eta_};
    // Elements that pass the range checks can still overflow or divide by zero above; testing here
    // stops such values before the deep-space part is built from them.
    for (const double c : coefficients) {
        if (!std::isfinite(c)) return Out::failure(std::string(describe(OrbitFault::not_finite)));
    }
    // 225 minutes is 6.4 revolutions a day. The block must follow the secular rates, which it
    // hands on, and precede the test of simple_drag_, which it sets so that a deep-space orbit
    // skips the higher drag terms.
    if (two_pi / o.no_ >= 225.0) {
        o.simple_drag_ = true;
        orbit::DeepSpaceStart start;
        start.epoch = o.epoch_;
        start.gmst = o.gmst_;
        start.elements = {o.ecco_, o.inclo_, o.nodeo_, o.argpo_, o.mo_, o.no_};
        start.mdot = o.mdot_;
        start.argpdot = o.argpdot_;
        start.nodedot = o.nodedot_;
        o.deep_.emplace(start);
    }
    if (!o.simple_drag_) {
        // Coefficients for the second to fifth powers of time, each built from those before it, so
        // the order matters. at() reads them only under the same flag.
        const double cc1sq = o.cc1_ * o.cc1_;
        o.d2_ = 4.0 * ao * tsi * cc1sq;
        const double temp = o.d2_ * tsi * o.cc1_ / 3.0;
        o.d3_ = (17.0 * ao + sfour) * temp;
        o.d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * o.cc1_;
        o.t3cof_ = o.d2_ + 2.0 * cc1sq;
        o.t4cof_ = 0.25 * (3.0 * o.d3_ + o.cc1_ * (12.0 * o.d2_ + 10.0 * cc1sq));
        o.t5cof_ = 0.2 * (3.0 * o.d4_ + 12.0 * o.cc1_ * o.d3_ + 6.0 * o.d2_ * o.d2_ +
                          15.0 * cc1sq * (2.0 * o.d2_ + cc1sq));
    }
    return o;
}

OrbitState Orbit::at(double t) const {
    OrbitState out;
    // t is in minutes from the epoch and may be negative. The negated comparison refuses NaN too.
    if (!(std::fabs(t) <= longest_reach)) {
        out.fault = OrbitFault::time_out_of_range;
        return out;
    }
    // Secular gravity and drag.
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    const double t2 = t * t;
    orbit::MeanElements mean{ecco_, inclo_, nodedf + nodecf_ * t2, argpdf, xmdf, no_};
    // tempa scales the semi-major axis through its square, tempe is taken from the eccentricity,
    // and templ, times the mean motion, is added to the mean anomaly. At t = 0 they are 1, 0 and
    // 0, which leaves the elements unchanged.
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;
    if (!simple_drag_) {
        const double delomg = omgcof_ * t;
        const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        // What is added to the mean anomaly is taken from the argument of perigee, so their sum
        // stays the same. The sine below needs the anomaly already shifted.
        mean.m = xmdf + temp;
        mean.argp = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        tempe = tempe + bstar_ * cc5_ * (std::sin(mean.m) - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }
    if (deep_) deep_->secular(t, mean);
    // Tested after the deep-space step, which receives the elements by reference; the power below
    // needs a positive motion.
    if (mean.n <= 0.0) {
        out.fault = OrbitFault::mean_motion;
        return out;
    }
    const double am = std::pow(xke / mean.n, two_thirds) * tempa * tempa;
    // Drag has changed the axis, so the mean motion is worked out again to match it.
    const double nm = xke / std::pow(am, 1.5);
    double em = mean.e - tempe;
    // Drag can carry a nearly circular orbit slightly below zero. Down to -0.001 that is accepted
    // and raised to 1.0e-6 below; beyond it, or for NaN, the state is a fault.
    if (!(em < 1.0 && em >= -0.001)) {
        out.fault = OrbitFault::eccentricity;
        return out;
    }
    if (em < 1.0e-6) em = 1.0e-6;
    const double mm = mean.m + no_ * templ;
    const double xlm = mm + mean.argp + mean.node;

    orbit::MeanElements osc;
    osc.e = em;
    osc.i = mean.i;
    osc.node = std::fmod(mean.node, two_pi);
    osc.argp = std::fmod(mean.argp, two_pi);
    // The mean anomaly is recovered from the mean longitude, which already holds the drag term, by
    // taking off the reduced perigee and node; each angle then stays within one turn.
    osc.m = std::fmod(std::fmod(xlm, two_pi) - osc.argp - osc.node, two_pi);
    double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if (deep_) {
        deep_->periodic(t, osc);
        // A negative inclination describes the same plane as a positive one with the node half a
        // turn further on. Moving the perigee back by half a turn keeps the direction of perigee
        // unchanged.
        if (osc.i < 0.0) {
            osc.i = -osc.i;
            osc.node += pi;
            osc.argp -= pi;
        }
        if (osc.e < 0.0 || osc.e > 1.0) {
            out.fault = OrbitFault::perturbed_eccentricity;
            return out;
        }
    }
    const double sinip = std::sin(osc.i), cosip = std::cos(osc.i);
    if (deep_) {
        // The long-period factors of the inclination that the lunar-solar terms have moved.
        aycof = -0.5 * j3_over_j2 * sinip;
        const double one_plus_cos = std::fabs(cosip + 1.0) > 1.5e-12 ? 1.0 + cosip : 1.5e-12;
        xlcof = -0.25 * j3_over_j2 * sinip * (3.0 + 5.0 * cosip) / one_plus_cos;
    }

    // Long-period periodics.
    const double axnl = osc.e * std::cos(osc.argp);
    double temp = 1.0 / (am * (1.0 - osc.e * osc.e));
    const double aynl = osc.e * std::sin(osc.argp) + temp * aycof;
    const double xl = osc.m + osc.argp + osc.node + temp * xlcof * axnl;

    // Kepler's equation in the equinoctial form; the step is held to 0.95 radian.
    const double u = std::fmod(xl - osc.node, two_pi);
    double eo1 = u, sineo1 = 0.0, coseo1 = 0.0;
    double tem5 = 9999.9;
    // Newton's method on the eccentric longitude. The starting value of tem5 only lets the loop
    // begin; it ends once a step is under 1.0e-12 or after ten passes. The sine and cosine used
    // afterwards belong to the angle before the last step.
    for (int k = 1; std::fabs(tem5) >= 1.0e-12 && k <= 10; ++k) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 += tem5;
    }

    // Short-period periodics.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // Negative when el2 exceeds 1, which would also put a negative number under the square root
    // for betal. A NaN passes this test and is caught by the finite check at the end.
    if (pl < 0.0) {
        out.fault = OrbitFault::semi_latus_rectum;
        return out;
    }
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * j2 * temp;
    const double temp2 = temp1 * temp;
    // The periodic terms have moved the inclination, so the factors that from() took from the mean
    // inclination are replaced.
    if (deep_) {
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }
    // The radius, in earth radii. The lines below correct the angle along the orbit, node,
    // inclination and the two velocity components in the same way, with terms in twice the angle
    // from the node.
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su = su - 0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = osc.node + 1.5 * temp2 * cosip * sin2u;
    const double xinc = osc.i + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / xke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / xke;

    // Orientation: the unit vectors towards the satellite and along its track.
    const double sinsu = std::sin(su), cossu = std::cos(su);
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    const double xmx = -snod * cosi, xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;
    out.position = {mrt * ux * earth_radius, mrt * uy * earth_radius, mrt * uz * earth_radius};
    // The radial speed goes along the first unit vector and the transverse speed along the second;
    // km_per_s turns earth radii a minute into km/s.
    out.velocity = {(mvt * ux + rvdot * vx) * km_per_s, (mvt * uy + rvdot * vy) * km_per_s,
                    (mvt * uz + rvdot * vz) * km_per_s};
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(out.position[i]) || !std::isfinite(out.velocity[i])) {
            out.fault = OrbitFault::not_finite;
            return out;
        }
    }
    // A radius under one earth radius: 0.98 is about 6251 km from the centre. Position and
    // velocity are already filled in, so a caller has to look at the fault to notice.
    if (mrt < 1.0) out.fault = OrbitFault::decayed;
    return out;
}

}  // namespace pointing
