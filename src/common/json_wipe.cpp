/*
 * Overwrites the strings of texts and documents, and lets strings and objects grow without leaving
 * their old values in freed memory. wipe_strings() walks a document recursively; wipe_json() first
 * gives large lists to a few threads, which take separate index ranges, then wipes the rest and
 * frees the document.
 */
#include "common/json_wipe.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace qf {
namespace {

// From this many records on, a list is wiped and freed on several threads.
constexpr std::size_t SHARED_WIPE_MIN_ITEMS = 20000;
constexpr unsigned SHARED_WIPE_MAX_THREADS = 4;

void wipe_strings(Json& v) noexcept
{
    switch (v.type()) {
    case Json::value_t::string: wipe_bytes(*v.get_ptr<std::string*>()); return;
    case Json::value_t::array:
        for (auto& item : *v.get_ptr<Json::array_t*>()) wipe_strings(item);
        return;
    case Json::value_t::object:
        for (auto& member : *v.get_ptr<Json::object_t*>()) wipe_strings(member.second);
        return;
    default: return;
    }
}

// Wipes and frees the items of a large list on a few threads (each item's
// memory is its own).
void wipe_and_free_items(Json::array_t& items) noexcept
{
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // One thread per 5000 items, within the cores and the maximum. The caller passes at least
    // 20000 items, so the result is never zero.
    const std::size_t threads = std::min<std::size_t>({SHARED_WIPE_MAX_THREADS, hw, items.size() / (SHARED_WIPE_MIN_ITEMS / 4)});
    auto run = [&items](std::size_t from, std::size_t to) noexcept {
        for (std::size_t i = from; i < to; ++i) {
            wipe_strings(items[i]);
            items[i] = Json();
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t n = items.size();
    try {
        for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(run, n * k / threads, n * (k + 1) / threads);
    } catch (...) {
        // No thread to spare: this thread does the rest below.
    }
    // If only some helpers started, the stretches of the others are left to the final pass in
    // wipe_json().
    const std::size_t own_end = helpers.empty() ? n : n / threads;
    run(0, own_end);
    for (auto& t : helpers) t.join();
}

}  // namespace

void wipe_bytes(std::string& text) noexcept
{
    // capacity() leaves out the terminator's place, which holds a zero.
    if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
}

// `text` must not point into `out`, whose old block is wiped before the append.
void append_wiping(std::string& out, std::string_view text)
{
    const std::size_t need = out.size() + text.size();
    if (need > out.capacity()) {
        std::string larger;
        larger.reserve(std::max(need, out.capacity() * 2));
        larger.append(out);
        // Must come before the swap: `larger` then owns the old block and frees it.
        wipe_bytes(out);
        out.swap(larger);
    }
    out.append(text);
}

void make_member_room(Json& object, std::size_t more)
{
    auto* members = object.get_ptr<Json::object_t*>();
    if (members == nullptr || members->size() + more <= members->capacity()) return;
    Json::object_t larger;
    larger.reserve(std::max(members->size() + more, members->capacity() * 2));
    // The room is reserved first, so these members are not copied again.
    for (auto& member : *members) larger.emplace_back(member.first, std::move(member.second));
    members->swap(larger);
}

void wipe_json_strings(Json& doc) noexcept { wipe_strings(doc); }

void wipe_json(Json& doc) noexcept
{
    if (doc.is_object()) {
        for (auto& member : *doc.get_ptr<Json::object_t*>()) {
            if (member.second.is_array() && member.second.size() >= SHARED_WIPE_MIN_ITEMS) {
                wipe_and_free_items(*member.second.get_ptr<Json::array_t*>());
            }
        }
    }
    // Covers strings outside the large lists and stretches no thread took; items already done are
    // null.
    wipe_strings(doc);
    doc = Json();
}

}  // namespace qf
