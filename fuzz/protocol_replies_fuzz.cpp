// The reply decoder (protocol::decode_reply) on arbitrary bytes, for every command code. It
// never throws and never reads past what it is given (the bytes are copied into a buffer of
// exactly their size, so that AddressSanitizer sees a read beyond it); it decodes a reply
// exactly when the bytes reach the reply's ETX, reads nothing from there on, and what it
// decodes comes back the same through the encoder.
//
// Input: the command code's byte first (taken as it is, so codes outside "0" to "6" are tried
// too), then the reply's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <variant>

#include "fuzz/check.h"
#include "protocol/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char code = static_cast<char>(data[0]);
    const std::size_t n = size - 1;
    const auto bytes = std::make_unique<std::uint8_t[]>(n);
    std::copy(data + 1, data + size, bytes.get());
    const std::span<const std::uint8_t> reply(bytes.get(), n);

    const auto decoded = protocol::decode_reply(code, reply);
    (void)protocol::classify_short(reply);
    const host::Result<void> formed = protocol::reply_well_formed(code, reply);
    const bool fault = !formed;

    const auto length = protocol::reply_length(code);
    if (!length) {
        FUZZ_CHECK(!decoded && !decoded.reason().empty() && fault,
                   "code %02x has no reply, and something was decoded or passed",
                   static_cast<std::uint8_t>(code));
        return 0;
    }
    // Everything before ETX: two bytes short of the whole reply.
    const std::size_t needed = *length - 2;
    FUZZ_CHECK(static_cast<bool>(decoded) == (n >= needed),
               "%zu bytes for a reply of %zu, and decoded %d", n, *length,
               static_cast<int>(static_cast<bool>(decoded)));
    FUZZ_CHECK(formed || !formed.reason().empty(), "a fault without a reason");
    if (!decoded) {
        FUZZ_CHECK(!decoded.reason().empty(), "%zu bytes refused without a reason", n);
        FUZZ_CHECK(fault, "%zu bytes pass the frame check, but do not decode", n);
        return 0;
    }

    // Nothing from ETX on is read.
    const auto head = protocol::decode_reply(code, reply.first(needed));
    FUZZ_CHECK(head && head->index() == decoded->index(), "the bytes up to ETX decode otherwise");
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            FUZZ_CHECK(std::get<T>(*head) == value, "a byte from ETX on changed the reply");
            // The encoder writes a whole, well-formed reply that decodes to the same value.
            const protocol::Bytes again = protocol::encode(value);
            const host::Result<void> check = protocol::reply_well_formed(code, again);
            const bool answers_other = check.reason() == "the reply answers another command";
            FUZZ_CHECK(again.size() == *length, "the encoder wrote %zu bytes for a reply of %zu",
                       again.size(), *length);
            FUZZ_CHECK(check || answers_other, "the encoder's reply: %s", check.reason().c_str());
            const auto back = protocol::decode_reply(code, again);
            FUZZ_CHECK(back && std::get<T>(*back) == value,
                       "the encoder's reply does not decode to what it was made from");
        },
        *decoded);
    return 0;
}
