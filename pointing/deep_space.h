#pragma once
// The deep-space part of the orbit model (SDP4), for orbits of 225 minutes and longer: the
// long-period and secular pull of the moon and the sun, and the resonances of 12 h and 24 h
// orbits with the earth's tesseral harmonics, integrated from the epoch in half-day steps.
namespace pointing::orbit {

// Mean elements in radians and radians per minute.
struct MeanElements {
    double e = 0.0;     // eccentricity
    double i = 0.0;     // inclination
    double node = 0.0;  // right ascension of the ascending node
    double argp = 0.0;  // argument of perigee
    double m = 0.0;     // mean anomaly
    double n = 0.0;     // mean motion
};

// What the near-earth part has worked out at the epoch and the deep-space part needs.
struct DeepSpaceStart {
    double epoch = 0.0;     // days since 0 h on 31 December 1949
    double gmst = 0.0;      // sidereal time at the epoch, radians
    MeanElements elements;  // at the epoch, the mean motion with the earth's oblateness removed
    double mdot = 0.0, argpdot = 0.0, nodedot = 0.0;  // the secular rates of the earth's field
};

class DeepSpace {
  public:
    explicit DeepSpace(const DeepSpaceStart& start);

    // The secular effects and the resonance at t minutes from the epoch, on the elements the
    // near-earth secular terms have moved (e, i, node, argp, m; n from the epoch's). The
    // resonance integrator goes on from the step it last reached when t lies beyond it on the
    // same side of the epoch, which gives the same numbers as starting again from the epoch;
    // so one object is not for two threads at once.
    void secular(double t, MeanElements& mean) const;
    // The lunar-solar periodic terms at t minutes, on the elements after drag; the inclination
    // may come out negative, the caller turns the orbit round.
    void periodic(double t, MeanElements& osc) const;

  private:
    void resonance_start(const DeepSpaceStart& start, double sinim, double cosim, double emsq);
    // The mean motion and the mean anomaly of a resonant orbit at t minutes.
    void resonance(double t, MeanElements& mean) const;

    DeepSpaceStart start_;
    // Periodic terms of the sun (s) and the moon (l), and their mean anomalies at the epoch.
    double se2_ = 0, se3_ = 0, si2_ = 0, si3_ = 0, sl2_ = 0, sl3_ = 0, sl4_ = 0;
    double sgh2_ = 0, sgh3_ = 0, sgh4_ = 0, sh2_ = 0, sh3_ = 0;
    double ee2_ = 0, e3_ = 0, xi2_ = 0, xi3_ = 0, xl2_ = 0, xl3_ = 0, xl4_ = 0;
    double xgh2_ = 0, xgh3_ = 0, xgh4_ = 0, xh2_ = 0, xh3_ = 0;
    double zmos_ = 0, zmol_ = 0;
    // Secular rates of the moon and sun.
    double dedt_ = 0, didt_ = 0, dmdt_ = 0, domdt_ = 0, dnodt_ = 0;
    // Resonance: none, synchronous (24 h), or half-day (12 h, eccentric).
    enum class Resonance { none, synchronous, half_day } resonance_ = Resonance::none;
    double del1_ = 0, del2_ = 0, del3_ = 0;
    double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0;
    double d5220_ = 0, d5232_ = 0, d5421_ = 0, d5433_ = 0;
    double xfact_ = 0, xlamo_ = 0;
    struct Step {
        double atime = 0.0, xli = 0.0, xni = 0.0;  // minutes, mean longitude and motion there
    };
    mutable Step reached_;
};

}  // namespace pointing::orbit
