#pragma once

#include <string>
#include <string_view>

namespace quillorn {

// The models often read the full-width punctuation of Chinese text as its ASCII look-alike.
// Turns ( ) , : ; ! ? into （ ）， ： ； ！ ？ where they belong to Chinese text: a comma, colon,
// semicolon, "!" or "?" right after a CJK ideograph, an opening parenthesis before or after one,
// and the closing parenthesis that matches a widened opening one (or follows an ideograph). ASCII
// punctuation in Latin text stays as it is. UTF-8 in and out.
std::string WidenCjkPunctuation(std::string_view utf8);

}  // namespace quillorn
