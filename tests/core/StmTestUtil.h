// Helpers for the stream tests: byte strings written by hand and streams over them.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/classes/Streams.h"

namespace stmtest {

// Bytes from a list of values 0..255.
inline std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(char(b));
    return s;
}

// The whole content of a stream; the position is kept.
inline std::string Content(TStream& s) {
    Int64 pos = s.Position();
    s.SetPosition(0);
    std::string out(size_t(s.Size()), '\0');
    Integer n = s.Read(out.data(), Integer(out.size()));
    out.resize(size_t(n));
    s.SetPosition(pos);
    return out;
}

// A memory stream holding bytes, positioned at 0.
class TBytes : public TMemoryStream {
public:
    explicit TBytes(const std::string& bytes = std::string()) {
        if (!bytes.empty()) WriteBuffer(bytes.data(), Integer(bytes.size()));
        SetPosition(0);
    }
};

}  // namespace stmtest
