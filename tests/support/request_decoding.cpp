#include "support/request_decoding.h"

#include <array>

namespace quillorn::testsupport {

std::optional<std::string> DecodeBase64(std::string_view text) {
    static const auto kTable = [] {
        std::array<int, 256> table{};
        table.fill(-1);
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        }
        return table;
    }();
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            const bool last = i + 4 == text.size();
            if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                values[j] = 0;
                ++padding;
                continue;
            }
            values[j] = kTable[static_cast<unsigned char>(c)];
            if (values[j] < 0 || padding > 0) {
                return std::nullopt;
            }
        }
        const unsigned bits =
            (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
            (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (padding < 2) {
            out += static_cast<char>((bits >> 8) & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(bits & 0xFF);
        }
    }
    return out;
}

std::string FormDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> FormValue(std::string_view form, std::string_view name) {
    std::size_t start = 0;
    while (start <= form.size()) {
        std::size_t end = form.find('&', start);
        if (end == std::string::npos) {
            end = form.size();
        }
        const std::string_view pair = form.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (FormDecode(pair.substr(0, equals)) == name) {
            return equals == std::string::npos ? std::string()
                                               : FormDecode(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace quillorn::testsupport
