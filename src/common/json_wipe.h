// Overwriting secrets in place before their memory goes back to the
// allocator: a freed block keeps its bytes (a core dump, a swapped page or a
// later reader of the same block would find them), so every text that may
// hold a password is overwritten first.
//
// Contract:
// - wipe_bytes() overwrites a string's whole block with zeros: its
//   characters and the room past them (capacity), the in-object buffer of a
//   short string included. The size stays (zeros); clear it after.
// - wipe_json_strings() does so for every string value of a document, at
//   any depth; member names are left as they are (the program's own field
//   names). Nothing is freed: the document keeps its shape.
// - wipe_json() wipes, then empties the document (null); its memory is
//   freed. A large list of records is wiped and freed on several threads.
// - make_member_room() gives an object room for more members without
//   copying its values: a growing ordered object copies its members (their
//   names are constant, so the vector cannot move them) and frees the old
//   copies, texts and all; here the values are moved, only the names are
//   copied. Call it before adding members to a record.
// - append_wiping() appends to a text that may hold secrets: when the text
//   must grow, its old block is wiped before it is freed.
// None of them throws but append_wiping() and make_member_room()
// (std::bad_alloc).
#pragma once

#include "common/json_text.h"

#include <string>
#include <string_view>

namespace qf {

void wipe_bytes(std::string& text) noexcept;
void wipe_json_strings(Json& doc) noexcept;
void wipe_json(Json& doc) noexcept;
void append_wiping(std::string& out, std::string_view text);
// Does nothing for a value that is not an object.
void make_member_room(Json& object, std::size_t more);

// Wipes a document when it goes out of scope (a copy of records held by a
// dialog or an operation).
class JsonWiper {
public:
    explicit JsonWiper(Json& doc) : doc_(doc) {}
    ~JsonWiper() { wipe_json_strings(doc_); }
    JsonWiper(const JsonWiper&) = delete;
    JsonWiper& operator=(const JsonWiper&) = delete;

private:
    Json& doc_;
};

}  // namespace qf
