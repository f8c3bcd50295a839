// libFuzzer target: the JSON reader on any bytes (the first byte picks Lax and Ansi), each
// token's value written back through the writer.
#include <cstddef>
#include <cstdint>

#include "core/zvJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    TJSONReader r(AnsiString(reinterpret_cast<const char*>(data + 1), size - 1));
    r.Lax = flags & 1;
    r.Ansi = flags & 2;
    r.MaxDepth = 64;
    TJSONWriter w;
    w.Indent = flags & 4;
    w.Ansi = flags & 8;
    // With flag 16 a name is held and written with the value after it through Add (by
    // character pointer when it has no NUL byte), as callers that write pairs do.
    const bool pairs = flags & 16;
    bool held = false;
    AnsiString name;
    size_t tokens = 0;
    try {
        while (r.Read()) {
            if (++tokens > size + 2) __builtin_trap();  // every token takes a character
            try {
                Variant v = r.GetValue();
                const TJSonToken t = r.Token();
                if (held && (t == jtPropName || t >= jtStartObject)) {
                    w.WriteName(name);  // a name followed by no plain value
                    held = false;
                }
                switch (t) {
                    case jtStartObject:
                        w.WriteStartObject();
                        break;
                    case jtStartArray:
                        w.WriteStartArray();
                        break;
                    case jtPropName:
                        held = pairs;
                        if (held)
                            name = v.AsString();
                        else
                            w.WriteName(v);
                        break;
                    case jtEndObject:
                    case jtEndArray:
                        if (w.GetState() == jsObject || w.GetState() == jsArray) w.WriteEnd();
                        break;
                    default:
                        if (!held) {
                            w.WriteValue(v);
                        } else if (name.find('\0') == AnsiString::npos) {
                            w.Add(name.c_str(), v);
                        } else {
                            w.Add(name, v);
                        }
                        held = false;
                }
            } catch (const EConvertError&) {
                // a bad \u escape: the one error GetValue raises
            }
        }
    } catch (const EJSONError&) {
        // a broken structure (a closing bracket that does not match or closes nothing, a
        // string not closed) or nesting deeper than MaxDepth
    }
    w.Flush();
    return 0;
}
