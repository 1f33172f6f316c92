#include "program/page_options.h"

#include <sstream>

namespace tw {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            // A '%' without two hex digits stands for itself, as browsers read it.
            out += c;
        }
    }
    return out;
}

std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '_' || c == '.' || c == ':' || c == ',' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> arguments_from_query(std::string_view query) {
    if (query.starts_with('?')) {
        query.remove_prefix(1);
    }
    std::vector<std::string> options;
    std::vector<std::string> words;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) {
            continue;
        }
        const auto eq = item.find('=');
        const std::string name = form_decode(item.substr(0, eq));
        if (eq == std::string_view::npos) {
            options.push_back("--" + name);
            continue;
        }
        const std::string value = form_decode(item.substr(eq + 1));
        if (name == "words") {
            std::istringstream split(value);
            for (std::string word; split >> word;) {
                words.push_back(word);
            }
        } else {
            options.push_back("--" + name + "=" + value);
        }
    }
    if (!words.empty()) {
        options.emplace_back("--");
        options.insert(options.end(), words.begin(), words.end());
    }
    return options;
}

std::string query_from_arguments(const std::vector<std::string>& args) {
    std::string query;
    std::string words;
    bool in_words = false;
    for (const std::string& arg : args) {
        if (in_words) {
            words += (words.empty() ? "" : " ") + arg;
            continue;
        }
        if (arg == "--") {
            in_words = true;
            continue;
        }
        const std::string_view option = std::string_view(arg).substr(arg.starts_with("--") ? 2 : 0);
        const auto eq = option.find('=');
        std::string item = form_encode(option.substr(0, eq));
        if (eq != std::string_view::npos) {
            item += "=" + form_encode(option.substr(eq + 1));
        }
        query += (query.empty() ? "?" : "&") + item;
    }
    if (!words.empty()) {
        query += (query.empty() ? "?" : "&") + ("words=" + form_encode(words));
    }
    return query;
}

}  // namespace tw
