#pragma once
// A rotator client with gpredict's rules, as gpredict 2.3 drives a rotctld: its limits and
// azimuth type from a .rot file, a cycle of 0.8 s in which it reads the position and sends a
// new target only when the dish is further off than its threshold, targets clamped into its
// limits first, and Engage let go once five commands have failed. With the -180..+180 type it
// sends targets west of north below 0, and compares them with the position as read (0..360),
// so there it sends every cycle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "host/testing/loopback_client.h"

namespace rotd::testing {

struct GpredictRot {
    double min_az = 0, max_az = 360, min_el = 0, max_el = 90;
    int az_type = 0;         // 0: 0..360, 1: -180..+180
    double threshold = 5.0;  // gpredict's default
};

// The values of a .rot file's text ("MinAz=69.96" ...); those not in it stay as they are.
inline GpredictRot read_rot(const std::string& text, GpredictRot r = {}) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.starts_with("#")) continue;
        const std::string key = line.substr(0, eq);
        const double v = std::strtod(line.c_str() + eq + 1, nullptr);
        if (key == "MinAz") r.min_az = v;
        if (key == "MaxAz") r.max_az = v;
        if (key == "MinEl") r.min_el = v;
        if (key == "MaxEl") r.max_el = v;
        if (key == "AzType") r.az_type = static_cast<int>(v);
        if (key == "Threshold") r.threshold = v;
    }
    return r;
}

class GpredictLike {
  public:
    static constexpr int max_errors = 5;
    static constexpr int cycle_ms = 800;

    GpredictLike(int port, GpredictRot rot) : client_(port), rot_(rot) {}
    bool connected() const { return client_.connected(); }

    // One cycle for the satellite at (az, el), compass degrees 0..360; false once disengaged.
    bool cycle(double az, double el) {
        if (engaged_ == false) return false;
        if (rot_.az_type == 1 && az > 180.0) az -= 360.0;
        az = std::clamp(az, rot_.min_az, rot_.max_az);
        el = std::clamp(el, rot_.min_el, rot_.max_el);
        set_az_ = az;
        set_el_ = el;
        ++cycles_;
        client_.send("p\n");
        const std::string answer = client_.read_some();
        std::istringstream in(answer);
        in.imbue(std::locale::classic());
        double raz = 0, rel = 0;
        if (answer.find("RPRT") != std::string::npos || !(in >> raz >> rel)) {
            fail(answer);
            return engaged_;
        }
        read_az_ = raz;
        read_el_ = rel;
        if (std::fabs(az - raz) > rot_.threshold || std::fabs(el - rel) > rot_.threshold) {
            char line[64];
            std::snprintf(line, sizeof line, "P %.2f %.2f\n", az, el);
            client_.send(line);
            const std::string rprt = client_.read_some();
            ++sent_;
            if (rprt != "RPRT 0\n") fail(rprt);
        }
        return engaged_;
    }

    bool engaged() const { return engaged_; }
    int errors() const { return errors_; }
    int cycles() const { return cycles_; }
    int sent() const { return sent_; }
    const std::string& last_error() const { return last_error_; }
    double set_az() const { return set_az_; }
    double set_el() const { return set_el_; }
    double read_az() const { return read_az_; }
    double read_el() const { return read_el_; }

  private:
    void fail(const std::string& answer) {
        last_error_ = answer;
        if (++errors_ >= max_errors) engaged_ = false;  // "MAX_ERROR_COUNT (5) reached"
    }

    host::testing::LoopbackClient client_;
    GpredictRot rot_;
    bool engaged_ = true;
    int errors_ = 0, cycles_ = 0, sent_ = 0;
    std::string last_error_;
    double set_az_ = 0, set_el_ = 0, read_az_ = 0, read_el_ = 0;
};

}  // namespace rotd::testing
