/*
 * Fetches a numbered list of names through a chain of callbacks: read() sends query 1, and
 * on_reply() stores each name and sends the next query until the count is reached. reading_ stays
 * set from the first query to the last reply or a failure, and done_ gets the list only from a
 * complete read.
 */
#include "rotd/web/stored_names.h"

#include <algorithm>

#include "protocol/commands.h"
#include "protocol/replies.h"

namespace rotd::web {

bool StoredNames::read() {
    if (reading_) return true;
    names_.clear();
    count_ = 0;
    reading_ = ask(1);
    return reading_;
}

bool StoredNames::ask(unsigned index) {
    const protocol::Command c = protocol::query_name(index);
    return line_.submit({RequestKind::misc, 0, c.code, c.data,
                         [this, index](const session::Result& r) { on_reply(index, r); }});
}

void StoredNames::on_reply(unsigned index, const session::Result& r) {
    const protocol::NameReply* n = r.name();
    const auto bytes = protocol::as_bytes(r.bytes);
    if (r.outcome != session::Outcome::reply || !n || protocol::check_reply(r.code, bytes) ||
        bytes.size() < 2 || bytes[1] != address_) {
        reading_ = false;  // tried again later
        return;
    }
    // Only the first reply sets the count, capped at 40, so a count that changes midway does not
    // alter this read.
    if (index == 1)
        count_ = std::min<unsigned>(static_cast<unsigned>(n->stored()), most_stored_names);
    if (count_ == 0) {
        reading_ = false;
        done_once_ = true;
        done_({});
        return;
    }
    // The name as text the page and the log may show: what is not printable ASCII is a '?'.
    std::string name = n->name;
    // Where char is signed, bytes from 0x80 up are negative and fall under the first test; where
    // it is unsigned, the second catches them.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c < 0x20 || c >= 0x7F; }, '?');
    names_.push_back(name);
    if (index < count_) {
        if (!ask(index + 1)) reading_ = false;
        return;
    }
    reading_ = false;
    done_once_ = true;
    done_(names_);
}

}  // namespace rotd::web
