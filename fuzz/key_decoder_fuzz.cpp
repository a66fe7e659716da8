// The terminal key decoder on arbitrary bytes at arbitrary moments.
//
// Input: the bytes the terminal sends, from the front; from the back, one control byte per
// burst: bits 0-2 the burst's length less one, bits 3-6 the pause before it in steps of 4 ms
// (so both sides of the Esc wait come up), bit 7 an expire call at the end of the pause.
// Bytes within a burst arrive 100 us apart, as a terminal sends a sequence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/term/cp437.h"
#include "host/term/key.h"
#include "host/term/key_decoder.h"

namespace {

using host::Key;
using host::KeyDecoder;

constexpr std::int64_t pause_step_us = 4'000;
constexpr std::int64_t byte_gap_us = 100;
constexpr std::int64_t far_future_us = std::int64_t{1} << 50;

bool is_alt_letter_scan(std::uint8_t scan) {
    for (std::uint8_t c = 'a'; c <= 'z'; ++c)
        if (host::key_for_char(c).scan == scan) return true;
    return false;
}

bool is_extended_key_scan(std::uint8_t s) {
    namespace sc = host::scan;
    return (s >= sc::f1 && s <= sc::f10) || s == sc::f11 || s == sc::f12 || s == sc::home ||
           s == sc::up || s == sc::pgup || s == sc::left || s == sc::right || s == sc::end ||
           s == sc::down || s == sc::pgdn || s == sc::ins || s == sc::del;
}

// The PC's codes for those keys with Shift (function keys), Ctrl or Alt held.
bool is_modified_key_scan(std::uint8_t s, std::uint8_t mods) {
    if (mods == host::mod_none) return false;
    if (mods & (host::mod_ctrl | host::mod_alt))
        return (s >= 94 && s <= 113) || (s >= 115 && s <= 119) || s == 132 ||
               (s >= 137 && s <= 141) || (s >= 145 && s <= 147) || (s >= 151 && s <= 153) ||
               s == 155 || s == 157 || (s >= 159 && s <= 163);
    return (s >= 84 && s <= 93) || s == 135 || s == 136;
}

// A key a PC keyboard could report: an extended key the programs know (or Alt+letter, or
// Shift+Tab), an ASCII key with its own scan code, or a code page 437 character.
bool plausible(const Key& k) {
    if (k.mods & ~(host::mod_shift | host::mod_ctrl | host::mod_alt)) return false;
    if (k.extended()) {
        if (k.scan == host::scan::tab) return k.mods == host::mod_shift;
        if (is_extended_key_scan(k.scan) || is_modified_key_scan(k.scan, k.mods)) return true;
        return (k.mods & host::mod_alt) && is_alt_letter_scan(k.scan);
    }
    if (k.ascii >= 0x80) {
        const auto back = host::unicode_to_cp437(host::cp437_to_unicode(k.ascii));
        return k.scan == 0 && k.mods == host::mod_none && back && *back == k.ascii;
    }
    if (k.ascii == 0x7F) return false;  // DEL arrives as Backspace
    return k.scan == host::key_for_char(k.ascii).scan;
}

void check_keys(const std::vector<Key>& keys, std::size_t from) {
    for (std::size_t i = from; i < keys.size(); ++i) {
        const Key& k = keys[i];
        FUZZ_CHECK(plausible(k), "key ascii %u scan %u mods %u", k.ascii, k.scan, k.mods);
    }
}

// What due_us() promises, tried on copies so that the run itself goes on undisturbed.
void check_pending(const KeyDecoder& d, std::int64_t now_us, std::int64_t last_byte_us) {
    std::vector<Key> out;
    const auto due = d.due_us();
    if (!due) {
        // Nothing pending: a plain letter is that letter at once, and no time releases a key.
        KeyDecoder letter = d;
        letter.feed('a', now_us, out);
        FUZZ_CHECK(out.size() == 1 && out[0] == host::key_for_char('a'),
                   "no sequence pending, yet 'a' gave %zu keys", out.size());
        out.clear();
        KeyDecoder idle = d;
        idle.expire(far_future_us, out);
        FUZZ_CHECK(out.empty(), "no sequence pending, yet expire released %zu keys", out.size());
        return;
    }
    // A pending sequence began at a byte already received, and waits no longer than Esc does.
    FUZZ_CHECK(*due <= last_byte_us + KeyDecoder::esc_wait_us, "due %lld after the last byte %lld",
               static_cast<long long>(*due), static_cast<long long>(last_byte_us));
    KeyDecoder early = d;
    early.expire(*due - 1, out);
    FUZZ_CHECK(out.empty() && early.due_us() == due, "expire before the due time changed things");
    KeyDecoder on_time = d;
    on_time.expire(*due, out);
    FUZZ_CHECK(!on_time.due_us(), "still pending after expire at the due time");
    FUZZ_CHECK(out.size() <= 1, "expire released %zu keys", out.size());
    check_keys(out, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    KeyDecoder d;
    std::vector<Key> keys;
    std::int64_t now = 1'000'000;
    std::int64_t last_byte = now;
    check_pending(d, now, last_byte);
    while (fdp.remaining_bytes() > 0) {
        const auto ctl = fdp.ConsumeIntegral<std::uint8_t>();
        now += ((ctl >> 3) & 0x0F) * pause_step_us;
        if (ctl & 0x80) {
            const std::size_t before = keys.size();
            const auto due = d.due_us();
            d.expire(now, keys);
            check_keys(keys, before);
            FUZZ_CHECK(keys.size() - before <= 1, "expire released %zu keys", keys.size() - before);
            if (due && now >= *due) FUZZ_CHECK(!d.due_us(), "pending after expire past due");
            if (!due || now < *due) FUZZ_CHECK(keys.size() == before, "expire released too soon");
            check_pending(d, now, last_byte);
        }
        const auto burst = fdp.ConsumeBytes<std::uint8_t>((ctl & 0x07) + 1u);
        for (const std::uint8_t b : burst) {
            const std::size_t before = keys.size();
            d.feed(b, now, keys);
            last_byte = now;
            check_keys(keys, before);
            FUZZ_CHECK(keys.size() - before <= 2, "byte %02x gave %zu keys", b,
                       keys.size() - before);
            check_pending(d, now, last_byte);
            now += byte_gap_us;
        }
    }
    const std::size_t before = keys.size();
    d.expire(far_future_us, keys);
    check_keys(keys, before);
    FUZZ_CHECK(!d.due_us(), "still pending at the end of time");
    // Whatever came before, the next arrow key is read as one.
    keys.clear();
    for (const char c : std::string_view("\x1b[A"))
        d.feed(static_cast<std::uint8_t>(c), far_future_us, keys);
    FUZZ_CHECK(keys.size() == 1 && keys[0] == host::keys::up, "Up read as %zu keys", keys.size());
    return 0;
}
