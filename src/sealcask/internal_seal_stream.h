// The sealed file's text laid out from a document text held in pieces: the
// text before the ciphertext is written (and handed on) before the key is
// needed; once the key comes, the pieces are encrypted in place in order and
// written as Base64 straight into the file's text by several threads, each
// piece freed as soon as its Base64 form is written, so a large vault never
// holds its document text, its ciphertext and the file's text all at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sealcask::detail {

// The parts of the file's text around the Base64 ciphertext and tag.
struct SealFrame {
    std::string head;    // up to the ciphertext's Base64
    std::string middle;  // between the ciphertext's Base64 and the tag's
    std::string tail;    // after the tag's Base64
};

// Consecutive parts of the file's text, in order.
using TextSink = std::function<void(std::string_view part)>;

// Seals `pieces` (the document's text, taken over: freed as they go, wiped
// when anything fails) under the key `take_key` gives (it may wait for it)
// with AES-256-GCM, the nonce and the associated data, and returns the
// file's text: frame.head, the ciphertext's Base64, frame.middle, the tag's
// Base64, frame.tail. When given, `sink` receives that text as it is laid
// out: frame.head first, before the key is asked for.
std::string seal_pieces(std::vector<std::string>& pieces, const SealFrame& frame, const std::string& nonce,
                        std::string_view aad, const std::function<std::string()>& take_key, const TextSink& sink);

}  // namespace sealcask::detail
