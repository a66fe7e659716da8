/*
 * Translates between the controller's reply bytes and typed replies, in both directions. The
 * offsets and widths at the top describe the three layouts; the decoders cut fields out by them,
 * and the encoders write the same fields in sequence through ReplyWriter. Decoding checks the
 * length alone, so reply_well_formed is the place where STX, code, ETX and checksum are judged.
 * Answers too short for a layout are either a refusal, which begins with NAK, or an offline
 * notice, which carries an 'F' after the code; classify_short tells them apart.
 */
#include "protocol/replies.h"

#include <algorithm>

#include "protocol/fields.h"

namespace protocol {
namespace {

// Offsets of the status reply's fields.
namespace status_at {
// Counted from STX at 0, with the address at 1 and the code at 2, so the first field of a reply
// starts at 3.
constexpr std::size_t name = 3, satellite = 13, azimuth = 14, elevation = 19, polarizer = 24,
                      polarization = 26, az_status = 27, el_status = 28, pol_status = 29,
                      system_status = 30, satellite_number = 31, spare = 33, etx = 36;
}
namespace name_at {
constexpr std::size_t index = 3, count = 5, name = 7, etx = 17;
}
namespace id_at {
constexpr std::size_t identity = 3, etx = 9;
}
constexpr std::size_t azimuth_width = 5, elevation_width = 5, polarizer_width = 2,
                      satellite_number_width = 2, spare_width = 3, index_width = 2, count_width = 2,
                      identity_width = 6;
// Each field ends where the next begins.
static_assert(status_at::name + sat_name_width == status_at::satellite);
// A width changed without moving the offsets after it fails to compile here, before a decoder
// could cut fields at the wrong place.
static_assert(status_at::azimuth + azimuth_width == status_at::elevation);
static_assert(status_at::elevation + elevation_width == status_at::polarizer);
static_assert(status_at::polarizer + polarizer_width == status_at::polarization);
static_assert(status_at::satellite_number + satellite_number_width == status_at::spare);
static_assert(status_at::spare + spare_width == status_at::etx);
// The 2 are ETX itself and the checksum: 36 + 2 makes a status reply 38 bytes long, and the name
// and id replies come to 19 and 11 in the same way.
static_assert(status_at::etx + 2 == status_reply_length);
static_assert(name_at::index + index_width == name_at::count);
static_assert(name_at::count + count_width == name_at::name);
static_assert(name_at::name + sat_name_width == name_at::etx);
static_assert(name_at::etx + 2 == name_reply_length);
static_assert(id_at::identity + identity_width == id_at::etx);
static_assert(id_at::etx + 2 == id_reply_length);

std::string text_at(std::span<const std::uint8_t> b, std::size_t offset, std::size_t width) {
    // Nothing is checked here: the caller must have made sure that offset + width lies within the
    // bytes.
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(offset),
                       b.begin() + static_cast<std::ptrdiff_t>(offset + width));
}

std::string too_short(std::string_view what, std::size_t got, std::size_t needed) {
    return "a " + std::string(what) + " needs " + std::to_string(needed) +
           " bytes before its ETX; " + std::to_string(got) + " came";
}

// Appends to a reply begun with STX (or NAK), the address and the code.
struct ReplyWriter {
    Bytes bytes;

    ReplyWriter(std::uint8_t first, std::uint8_t address, char code)
        : bytes{first, address, static_cast<std::uint8_t>(code)} {}
    void put(std::uint8_t b) { bytes.push_back(b); }
    void put(std::string_view text, std::size_t width) {
        // Exactly width bytes are written, whatever the length of the text, which keeps the fields
        // after it at their offsets.
        for (char c : padded(text, width)) put(static_cast<std::uint8_t>(c));
    }
    Bytes finish() {
        // ETX goes in first because the checksum covers it. The bytes are then moved out, so a
        // writer is finished once.
        put(etx);
        put(calc_xor_checksum(bytes.data(), static_cast<std::uint16_t>(bytes.size())));
        return std::move(bytes);
    }
};

}  // namespace

std::optional<std::size_t> reply_length(char code) {
    switch (code) {
        case cmd_query_id:
            return id_reply_length;
        case cmd_query_name:
            return name_reply_length;
        case cmd_query:
        case cmd_auto:
        case cmd_jog:
        case cmd_pol:
        case cmd_misc:
            // Query, Auto, jog, polarizer and misc commands are all answered with the same status
            // layout.
            return status_reply_length;
        default:
            return std::nullopt;
    }
}

std::optional<unsigned> StatusReply::azimuth_count() const {
    // The count is missing, not 0, when the field holds a blank or any other character that is no
    // digit.
    return digits_value(azimuth);
}
std::optional<unsigned> StatusReply::elevation_count() const {
    return digits_value(elevation);
}
std::optional<unsigned> StatusReply::polarizer_position() const {
    return digits_value(polarizer);
}

int NameReply::stored() const {
    // More lenient than digits_value: leading spaces are passed over and reading ends at the first
    // character that is no digit. So " 7" gives 7, "12" gives 12 and a blank field gives 0.
    std::size_t i = 0;
    while (i < count.size() && count[i] == ' ') ++i;
    int n = 0;
    for (; i < count.size() && count[i] >= '0' && count[i] <= '9'; ++i)
        n = n * 10 + (count[i] - '0');
    return n;
}

host::Result<StatusReply> decode_status(std::span<const std::uint8_t> b) {
    // The bytes up to the ETX are enough, so a reply that lost its ETX or checksum can still be
    // decoded. This one test covers all the fixed offsets read below.
    if (b.size() < status_at::etx)
        return host::Result<StatusReply>::failure(
            too_short("status reply", b.size(), status_at::etx));
    StatusReply r;
    r.address = b[1];
    // Kept from the reply, since several commands share this layout and encode has to write the
    // same code back.
    r.code = static_cast<char>(b[2]);
    r.name = text_at(b, status_at::name, sat_name_width);
    r.satellite = b[status_at::satellite];
    r.azimuth = text_at(b, status_at::azimuth, azimuth_width);
    r.elevation = text_at(b, status_at::elevation, elevation_width);
    r.polarizer = text_at(b, status_at::polarizer, polarizer_width);
    r.polarization = b[status_at::polarization];
    r.az_status = b[status_at::az_status];
    r.el_status = b[status_at::el_status];
    r.pol_status = b[status_at::pol_status];
    r.system_status = b[status_at::system_status];
    r.satellite_number = text_at(b, status_at::satellite_number, satellite_number_width);
    return r;
}

host::Result<NameReply> decode_name(std::span<const std::uint8_t> b) {
    if (b.size() < name_at::etx)
        return host::Result<NameReply>::failure(too_short("name reply", b.size(), name_at::etx));
    NameReply r;
    r.address = b[1];
    r.index = text_at(b, name_at::index, index_width);
    r.count = text_at(b, name_at::count, count_width);
    r.name = text_at(b, name_at::name, sat_name_width);
    return r;
}

host::Result<IdReply> decode_id(std::span<const std::uint8_t> b) {
    if (b.size() < id_at::etx)
        return host::Result<IdReply>::failure(too_short("id reply", b.size(), id_at::etx));
    IdReply r;
    r.address = b[1];
    r.identity = text_at(b, id_at::identity, identity_width);
    return r;
}

host::Result<Reply> decode_reply(char code, std::span<const std::uint8_t> b) {
    // One decoder's result as the variant's.
    auto lift = [](auto decoded) -> host::Result<Reply> {
        // A failure has to be rebuilt, as a result of one reply type is a different type from a
        // result of the variant; its reason is carried over.
        if (!decoded) return host::Result<Reply>::failure(decoded.reason());
        return Reply(*decoded);
    };
    switch (code) {
        case cmd_query_id:
            return lift(decode_id(b));
        case cmd_query_name:
            return lift(decode_name(b));
        default:
            // reply_length decides which codes are known, so the codes with a status reply need no
            // second list here.
            if (reply_length(code)) return lift(decode_status(b));
            return host::Result<Reply>::failure("the controller has no command code " +
                                                std::to_string(static_cast<unsigned char>(code)));
    }
}

ShortReply classify_short(std::span<const std::uint8_t> b) {
    // In a refusal the byte at 3 is ETX, so it cannot pass for an offline notice. A full status
    // reply whose name starts with F has the same letter there, so the question makes sense just
    // for an answer too short to decode.
    if (b.size() >= 4 && b[3] == 'F') return ShortReply::offline;
    if (!b.empty() && b[0] == nak) return ShortReply::refused;
    return ShortReply::silent;
}

host::Result<void> reply_well_formed(char code, std::span<const std::uint8_t> b) {
    auto fault = [](std::string why) { return host::Result<void>::failure(std::move(why)); };
    const auto length = reply_length(code);
    if (!length)
        return fault("the controller has no command code " +
                     std::to_string(static_cast<unsigned char>(code)));
    // The exact length comes first because the fixed positions below rely on it; the shortest
    // reply has 11 bytes. The address at b[1] is not compared, so that is left to the caller.
    if (b.size() != *length)
        return fault("the reply is " + std::to_string(b.size()) + " bytes, not " +
                     std::to_string(*length));
    if (b[0] != stx) return fault("the reply does not begin with STX");
    if (b[2] != static_cast<std::uint8_t>(code)) return fault("the reply answers another command");
    if (b[*length - 2] != etx) return fault("the reply has no ETX before its checksum");
    if (b[*length - 1] != calc_xor_checksum(b.data(), static_cast<std::uint16_t>(*length - 1)))
        return fault("the reply's checksum is wrong");
    return {};
}

Bytes encode(const StatusReply& r) {
    ReplyWriter w(stx, r.address, r.code);
    // The order of the calls is the layout: it has to follow status_at, and the static_asserts do
    // not watch over it.
    w.put(r.name, sat_name_width);
    w.put(r.satellite);
    w.put(r.azimuth, azimuth_width);
    w.put(r.elevation, elevation_width);
    w.put(r.polarizer, polarizer_width);
    w.put(r.polarization);
    w.put(r.az_status);
    w.put(r.el_status);
    w.put(r.pol_status);
    w.put(r.system_status);
    w.put(r.satellite_number, satellite_number_width);
    // Three spaces fill positions 33 to 35, which puts the ETX at 36.
    w.put("", spare_width);
    return w.finish();
}

Bytes encode(const NameReply& r) {
    // A NameReply has no code of its own, so the one command it can answer is written.
    ReplyWriter w(stx, r.address, cmd_query_name);
    w.put(r.index, index_width);
    w.put(r.count, count_width);
    w.put(r.name, sat_name_width);
    return w.finish();
}

Bytes encode(const IdReply& r) {
    ReplyWriter w(stx, r.address, cmd_query_id);
    w.put(r.identity, identity_width);
    return w.finish();
}

Bytes encode_refusal(std::uint8_t address, char code) {
    // With no fields in between, a refusal is 5 bytes: for a jog at address 49 they are 15 31 33
    // 03 14 in hex.
    return ReplyWriter(nak, address, code).finish();
}

Bytes encode_offline(std::uint8_t address, char code) {
    ReplyWriter w(stx, address, code);
    w.put('F');
    return w.finish();
}

bool is_whole_short_answer(std::span<const std::uint8_t> b, std::uint8_t address, char code) {
    // Both possible answers are built and compared byte for byte, so a partly received one,
    // another address or a wrong checksum does not count as whole.
    const auto same = [b](const Bytes& answer) { return std::ranges::equal(b, answer); };
    return same(encode_refusal(address, code)) || same(encode_offline(address, code));
}

}  // namespace protocol
