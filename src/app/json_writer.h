#pragma once
// A small streaming JSON writer that keeps keys in the order written (the
// command-line contract lists them in a fixed order). Given a stream, it
// writes as it goes through a buffer of kSpill bytes, so memory does not grow
// with the output; without one it keeps the whole text (Text()).

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

class JsonWriter {
public:
    static constexpr std::size_t kSpill = std::size_t{1} << 20;

    JsonWriter() = default;
    explicit JsonWriter(std::FILE* stream) : stream_(stream) { out_.reserve(kSpill + 4096); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    JsonWriter& BeginObject()
    {
        Separate();
        out_ += '{';
        first_.push_back(1);
        return *this;
    }
    JsonWriter& EndObject()
    {
        out_ += '}';
        first_.pop_back();
        Spill();
        return *this;
    }
    JsonWriter& BeginArray()
    {
        Separate();
        out_ += '[';
        first_.push_back(1);
        return *this;
    }
    JsonWriter& EndArray()
    {
        out_ += ']';
        first_.pop_back();
        Spill();
        return *this;
    }
    JsonWriter& Key(std::string_view k)
    {
        Separate();
        String(k);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    JsonWriter& Value(std::string_view s)
    {
        Separate();
        String(s);
        return *this;
    }
    JsonWriter& Value(const char* s) { return Value(std::string_view(s)); }
    JsonWriter& Value(int64_t v)
    {
        Separate();
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
        return *this;
    }
    JsonWriter& Value(int v) { return Value(static_cast<int64_t>(v)); }
    JsonWriter& Value(bool b)
    {
        Separate();
        out_ += b ? "true" : "false";
        return *this;
    }
    // A short array of integers, "[1,2,3]", in one step (the point triples
    // of the large outputs). At most kShortArray values.
    static constexpr std::size_t kShortArray = 8;
    JsonWriter& IntArray(std::initializer_list<int64_t> values)
    {
        Separate();
        char buf[2 + kShortArray * 21];  // 20 digits and a sign, or a comma
        char* end = buf;
        *end++ = '[';
        std::size_t n = 0;
        for (const int64_t v : values) {
            if (n++ == kShortArray)
                break;
            if (n > 1)
                *end++ = ',';
            end = std::to_chars(end, end + 20, v).ptr;
        }
        *end++ = ']';
        out_.append(buf, static_cast<std::size_t>(end - buf));
        Spill();
        return *this;
    }
    JsonWriter& Null()
    {
        Separate();
        out_ += "null";
        return *this;
    }
    JsonWriter& Value(double d)
    {
        Separate();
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
    JsonWriter& Field(std::string_view k, const T& v)
    {
        Key(k);
        return Value(v);
    }

    const std::string& Text() const { return out_; }

    // Writes what is still buffered, then `tail`, to the stream. False when
    // any write to it failed (errno tells why).
    bool Finish(std::string_view tail = "\n")
    {
        out_.append(tail);
        Write();
        return !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_);
    }

private:
    void Spill()
    {
        if (stream_ && out_.size() >= kSpill)
            Write();
    }
    void Write()
    {
        if (!stream_ || failed_)
            return;
        if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), stream_) != out_.size())
            failed_ = true;  // nothing more is written once a write failed
        out_.clear();
    }

    void Separate()
    {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back())
                out_ += ',';
            first_.back() = 0;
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

    std::FILE* stream_ = nullptr;
    bool failed_ = false;
    std::string out_;
    std::vector<uint8_t> first_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace kelvora
