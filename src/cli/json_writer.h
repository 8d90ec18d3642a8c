/*
 * Builds JSON text in memory as the calls arrive, placing commas and escaping strings itself. Each
 * value, key and opening bracket first passes through one separator step, which consults a stack
 * with one flag per open object or array. The caller has to pair each Begin with its End and write
 * a key before each value in an object, as nothing checks this.
 */
#pragma once
// A small streaming JSON writer that keeps keys in the order written (the
// command-line contract lists them in a fixed order).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::cli {

class JsonWriter {
public:
    JsonWriter& BeginObject() { Separate(); out_ += '{'; first_.push_back(true); return *this; }
    JsonWriter& EndObject() { out_ += '}'; first_.pop_back(); return *this; }
    JsonWriter& BeginArray() { Separate(); out_ += '['; first_.push_back(true); return *this; }
    JsonWriter& EndArray() { out_ += ']'; first_.pop_back(); return *this; }
    JsonWriter& Key(std::string_view k)
    {
        Separate();
        String(k);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    JsonWriter& Value(std::string_view s) { Separate(); String(s); return *this; }
    // Without this overload a string literal would pick Value(bool), a built-in conversion that
    // beats the one to string_view, and be written as true.
    JsonWriter& Value(const char* s) { return Value(std::string_view(s)); }
    JsonWriter& Value(int64_t v) { Separate(); out_ += std::to_string(v); return *this; }
    JsonWriter& Value(int v) { return Value(static_cast<int64_t>(v)); }
    JsonWriter& Value(bool b) { Separate(); out_ += b ? "true" : "false"; return *this; }
    JsonWriter& Value(double d)
    {
        Separate();
        // JSON has no notation for NaN or infinity, so they become null.
        if (!std::isfinite(d)) {
            out_ += "null";
            return *this;
        }
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back exactly
        out_.append(buf, r.ptr);
        return *this;
    }
    template <typename T>
    JsonWriter& Field(std::string_view k, const T& v) { Key(k); return Value(v); }

    const std::string& Text() const { return out_; }

private:
    // Writes the comma due before an item. For [1,2] the flag is true at 1, so no comma, and false
    // at 2, so one. A value after a key takes none, as the key has already been through here.
    void Separate()
    {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back())
                out_ += ',';
            first_.back() = false;
        }
    }
    void String(std::string_view s)
    {
        out_ += '"';
        for (unsigned char c : s) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 15];
                } else {
                    out_ += static_cast<char>(c);
                }
            }
        }
        out_ += '"';
    }

    std::string out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace kelvora::cli
