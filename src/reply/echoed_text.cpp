/*
 * Replaces control bytes in a copy, leaving the caller's text as it was.
 */
#include "reply/echoed_text.h"

namespace wexpost {

std::string echoedText(std::string_view text) {
    std::string echoed(text);
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be replaced
    // too.
    for (char &c : echoed)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = kControlReplacement;
    return echoed;
}

}  // namespace wexpost
