// Benchmarks of the XML DOM stand-in: loading and writing the documents the
// bridges and provider configurations exchange.
#include "platform/xml/DOMDocument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vx::xml;

// Times the two halves of a document's life: parsing text and finding one node in it, and building
// a tree and writing it out as text, each with 10 and with 100 fields. Request makes the input of
// the parsing half, outside the timed loop.
std::string Request(int fields) {
    std::string text = "<TransInfo><AuthorizeRequest>";
    for (int i = 0; i < fields; ++i) text += "<F" + std::to_string(i) + ">value " + std::to_string(i) + "</F" + std::to_string(i) + ">";
    return text + "</AuthorizeRequest></TransInfo>";
}

void BM_LoadAndRead(benchmark::State& state) {
    const std::string text = Request(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = DOMDocument::Create();
        doc->loadXML(text);
        // F1 is the second field Request writes, so the benchmark's argument must be at least 2;
        // with 1 there is no such node to read.
        benchmark::DoNotOptimize(doc->documentElement()->selectSingleNode("AuthorizeRequest/F1")->text());
    }
}
BENCHMARK(BM_LoadAndRead)->Arg(10)->Arg(100);

void BM_BuildAndSerialise(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = DOMDocument::Create();
        auto root = doc->appendChild(doc->createElement("TransInfo"));
        for (int i = 0; i < state.range(0); ++i) {
            auto node = doc->createElement("Field");
            // The ampersand makes the serialiser escape the text of each field.
            node->text("value & more");
            root->appendChild(node);
        }
        benchmark::DoNotOptimize(root->xml());
    }
}
BENCHMARK(BM_BuildAndSerialise)->Arg(10)->Arg(100);

} // namespace
