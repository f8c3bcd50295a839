// JSON read and write of a 20 MiB document, beside nlohmann-json and RapidJSON.
//
// Read: every token of the text with its value (ours through GetValue, as callers use it;
// the peers parse into their document trees). Write: the same content written as text
// (ours from rows of Variants through TJSONWriter into a memory stream; the peers
// serialise their trees into a string).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/zvJSON.h"

namespace {

// The rows as our callers hold them: Variants (the peers serialise their own document
// trees, built before the timing too).
struct TRow {
    // WriteOurs meets a different value type in almost every field: Rows fills Id and Tag from
    // Integer, Sum from double, Closed from bool, Name from WideString and Code from AnsiString.
    Variant Id, Sum, Closed, Name, Code, Tag;
};

// Built on the first call and const from then on, so the reference stays valid until the program
// ends.
const std::vector<TRow>& Rows() {
    static const std::vector<TRow> rows = [] {
        std::vector<TRow> r;
        // The fixed seed gives the same rows in every run. A braced list is evaluated left to
        // right, so a row draws for Sum, Closed, Name and Code in that order; moving a field
        // changes the whole document.
        std::mt19937 rnd(3);
        // The last name holds quotation marks, which JSON must escape, and the Cyrillic names put
        // non-ASCII text through the writer and the readers.
        const WideString names[] = {u"Бюджетная роспись", u"Смета расходов", u"Заявка",
                                    u"Payment order", u"Лимит \"2024\""};
        // The row count sets the size of the text, and the benchmark names quote that size, so
        // change them together. In a row, a draw of 1234567 becomes the sum 12345.67, and i = 9
        // gets the tag 2.
        for (Integer i = 0; i < 190000; ++i)
            r.push_back({Variant(i), Variant(double(rnd() % 10000000) / 100),
                         Variant(rnd() % 2 == 0), Variant(names[rnd() % 5]),
                         Variant(AnsiString("KBK" + std::to_string(rnd() % 100000000))),
                         Variant(i % 7)});
        return r;
    }();
    return rows;
}

// Writes an array of row objects, each closed by a nested array of the tag and a null. With a
// non-null text the bytes are also copied out, which Text needs; Write_zv passes null and so does
// not time that copy.
size_t WriteOurs(std::string* text) {
    static const Variant null{TVarNullTag{}};
    TJSONWriter w;
    w.WriteStartArray();
    for (const TRow& r : Rows()) {
        w.WriteStartObject();
        w.Add("id", r.Id);
        w.Add("sum", r.Sum);
        w.Add("closed", r.Closed);
        w.Add("name", r.Name);
        w.Add("code", r.Code);
        w.WriteName("tags");
        w.WriteStartArray();
        w.WriteValue(r.Tag);
        w.WriteValue(null);
        // WriteEnd is not told what it closes: this call ends the tags array, the next one the row
        // object, and the one after the loop the outer array. The calls must therefore match the
        // starts one for one.
        w.WriteEnd();
        w.WriteEnd();
    }
    w.WriteEnd();
    // Flushed before Memory and Size are taken, so that nothing the writer may still hold is left
    // out of the result.
    w.Flush();
    // static_cast does no check at run time: the line relies on a default-constructed writer
    // working on a TMemoryStream.
    auto* m = static_cast<TMemoryStream*>(w.Stream());
    if (text) text->assign(static_cast<const char*>(m->Memory()), size_t(m->Size()));
    return size_t(m->Size());
}

// Our writer makes the text once and every reader parses those same bytes, so the throughput
// figures share one input and one size.
const std::string& Text() {
    static const std::string text = [] {
        std::string t;
        WriteOurs(&t);
        return t;
    }();
    return text;
}

void Read_zv(benchmark::State& state) {
    // This copy stays whole for all iterations, because the reader in the loop takes its argument
    // by move.
    const AnsiString text = Text();
    for (auto _ : state) {
        // The reader keeps its text; it is handed over, as a caller that read a file does.
        state.PauseTiming();
        AnsiString copy = text;
        state.ResumeTiming();
        TJSONReader r(std::move(copy));
        size_t n = 0;
        while (r.Read()) {
            Variant v = r.GetValue();
            benchmark::DoNotOptimize(v);
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    // The product needs 64 bits: 200 iterations over 20 MiB are already 4,194,304,000 bytes, more
    // than a signed 32-bit number holds.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Read_nlohmann(benchmark::State& state) {
    state.SetLabel(
        "nlohmann-json checks the structure and builds its document tree; ours: every token and "
        "its value");
    const std::string& text = Text();
    for (auto _ : state) {
        // The tree lives for one pass, so its destruction is timed along with the parse.
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Read_rapidjson(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc);
    }
    state.SetLabel("RapidJSON checks the structure and builds its document tree");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// RapidJSON's SAX reader handing every token to a handler that makes a Variant of its value,
// as our callers do with GetValue.
struct TVariantHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TVariantHandler> {
    size_t n = 0;
    // Every handler ends here. Returning true tells the RapidJSON reader to go on; false would
    // stop the parse with an error.
    bool Take(Variant v) {
        benchmark::DoNotOptimize(v);
        ++n;
        return true;
    }
    bool Null() { return Take(Variant(TVarNullTag{})); }
    bool Bool(bool b) { return Take(Variant(b)); }
    bool Int(int i) { return Take(Variant(Integer(i))); }
    bool Uint(unsigned u) { return Take(Variant(Int64(u))); }
    bool Int64(int64_t i) { return Take(Variant(::Int64(i))); }
    // RapidJSON calls this only for whole numbers above the signed 64-bit range, so a double is
    // used, which loses low digits at that size.
    bool Uint64(uint64_t u) { return Take(Variant(double(u))); }
    bool Double(double x) { return Take(Variant(x)); }
    // The unnamed flag says whether the characters must be copied to outlive the call; an
    // AnsiString is made from them at once, so it can be ignored.
    bool String(const char* s, rapidjson::SizeType len, bool) {
        return Take(Variant(AnsiString(s, len)));
    }
    bool Key(const char* s, rapidjson::SizeType len, bool c) { return String(s, len, c); }
    // Starts and ends have no value of their own and pass an empty Variant, which keeps the cost
    // of making one in the figure.
    bool StartObject() { return Take(Variant()); }
    bool EndObject(rapidjson::SizeType) { return Take(Variant()); }
    bool StartArray() { return Take(Variant()); }
    bool EndArray(rapidjson::SizeType) { return Take(Variant()); }
};

void Read_rapidjsonsax(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        rapidjson::Reader reader;
        // StringStream is given no length and reads up to the terminating zero, hence c_str.
        rapidjson::StringStream in(text.c_str());
        TVariantHandler h;
        if (!reader.Parse(in, h)) return state.SkipWithError("RapidJSON refused the text");
        benchmark::DoNotOptimize(h.n);
    }
    state.SetLabel("RapidJSON's SAX reader checks the structure; a Variant made of every token");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Write_zv(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WriteOurs(nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void Write_nlohmann(benchmark::State& state) {
    state.SetLabel(
        "nlohmann-json serialises its tree into a string; ours: rows of Variants through "
        "TJSONWriter into a memory stream");
    // Parsed once ahead of the loop, so only dump is timed. nlohmann::json sorts object keys, so
    // "closed" comes out before "id": the same content in another order.
    auto doc = nlohmann::json::parse(Text());
    for (auto _ : state) benchmark::DoNotOptimize(doc.dump());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void Write_rapidjson(benchmark::State& state) {
    state.SetLabel(
        "RapidJSON's Writer serialises its tree into a StringBuffer; ours: rows of Variants "
        "through TJSONWriter into a memory stream");
    rapidjson::Document doc;
    doc.Parse(Text().data(), Text().size());
    for (auto _ : state) {
        // A new buffer in each pass makes its growth part of the time, as WriteOurs also starts
        // with a new writer in each call.
        rapidjson::StringBuffer buf;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buf.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

}  // namespace

BENCHMARK(Read_zv)->Name("JSON_Read_20MiB/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Read_nlohmann)->Name("JSON_Read_20MiB/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(Read_rapidjson)->Name("JSON_Read_20MiB/rapidjson")->Unit(benchmark::kMillisecond);
BENCHMARK(Read_rapidjsonsax)->Name("JSON_Read_20MiB/rapidjsonsax")->Unit(benchmark::kMillisecond);
BENCHMARK(Write_zv)->Name("JSON_Write_20MiB/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Write_nlohmann)->Name("JSON_Write_20MiB/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(Write_rapidjson)->Name("JSON_Write_20MiB/rapidjson")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
