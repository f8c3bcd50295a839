// The generated program of the compile benchmark: assignments, calls of a script function,
// conditions and string joins, one statement line per number below lines.
#pragma once

#include <string>

inline std::string ZarBenchProgram(int lines) {
    std::string t =
        "language Eng;\nvar x, y: integer; s: string;\n"
        "function F(a: integer): integer; begin Result := a + 1 end;\nbegin\n";
    for (int i = 0; i < lines; ++i)
        t += "  x := x + F(" + std::to_string(i) +
             ") * 2; if x > 10 then y := y - 1 else s := s + 'a';\n";
    return t + "end.";
}
