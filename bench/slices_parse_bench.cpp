// Reading a 40 MiB Advanced Output preset: parsePreset against pugixml and tinyxml2 parsing
// the same text into their documents and extracting the same slices. Prints MB/s, the ratios
// and each parser's peak heap use; and parsePreset on a 40 MiB file of one long element name
// with 100000 children, against the benign preset's time per MB.
#include "bench/generated_preset.h"
#include "platform/platform.h"
#include "slices/discovery.h"
#include "slices/preset.h"
#include "slices/preset_internal.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

// --- Heap accounting: every allocation of the process, so each parser's peak can be read ----

namespace {

// Bytes now held through countedAlloc, as the callers asked for them: the headers and malloc's own
// overhead are not in the sum. Atomic because operator new can run on several threads at once.
std::atomic<size_t> heapNow{0};
// Highest value of heapNow since a PeakWatch last reset it.
std::atomic<size_t> heapPeak{0};
// Room in front of each block for its size. It is 16 and not sizeof(size_t) so that the pointer
// handed out keeps the 16-byte alignment malloc gives on common 64-bit platforms.
constexpr size_t kHeader = 16;

// Returns null on failure and leaves throwing to operator new, because pugixml is given this
// function too and expects null from a failed allocation.
void* countedAlloc(size_t size) {
    // A request for 0 bytes still allocates the header, so the caller gets a distinct non-null
    // pointer, as operator new must return.
    void* block = std::malloc(size + kHeader);
    if (!block) return nullptr;
    *static_cast<size_t*>(block) = size;
    // fetch_add returns the level before the addition, so size is added once more to get the level
    // that includes this block.
    size_t now = heapNow.fetch_add(size, std::memory_order_relaxed) + size;
    size_t peak = heapPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends either when this level is stored or when
    // another thread has stored one at least as high.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(block) + kHeader;
}

// Takes only pointers that came from countedAlloc: it steps back over the header to find the size
// to subtract and the address malloc returned.
void countedFree(void* p) {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    heapNow.fetch_sub(*static_cast<size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

// Heap grown above the level at construction, at its highest.
class PeakWatch {
public:
    // Pulls the shared peak down to the present level, so only one watch can be in use at a time:
    // a second one would wipe out the first one's reading.
    PeakWatch() : base(heapNow.load()) { heapPeak.store(base); }
    // Reads the peak and not the present level, so the result is the same after the measured
    // objects have been freed.
    size_t extra() const { return heapPeak.load() - base; }

private:
    size_t base;
};

}  // namespace

// The new and delete forms have to be replaced together: a default delete would get a pointer 16
// bytes inside the malloc block.
void* operator new(size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
// The size passed by the compiler is not needed, since the header already holds it.
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

using bench::kTargetBytes;
using bench::presetText;

// One layer whose element name fills the file but for 100000 small children: the shape that
// costs a reader quadratic time when it copies a parent's name for every child.
std::string longNameText(size_t bytes) {
    constexpr int kChildren = 100000;
    // Ends in an open angle bracket, so the run of N characters appended next becomes the layer's
    // element name.
    const std::string head = "<?xml version=\"1.0\"?>\n<XmlState><ScreenSetup><screens><Screen><layers><";
    const std::string body = "><InputRect><v x=\"0\" y=\"0\"/><v x=\"9\" y=\"0\"/><v x=\"9\" y=\"9\"/></InputRect>";
    // The closing tag is a short e and not the long name, so the text is not well-formed XML; of
    // the three readers, only parsePreset is run on it.
    const std::string tail = "</e></layers></Screen></screens></ScreenSetup></XmlState>\n";
    const std::string child = "<c/>";
    std::string s;
    s.reserve(bytes);
    s += head;
    // The name takes whatever the fixed parts leave, which makes the text exactly bytes long. The
    // children need 100000 * 4 = 400000 bytes, so in 40 MiB the name has about 41.5 million
    // characters. The subtraction is unsigned: bytes must be larger than all the fixed parts
    // together.
    s.append(bytes - head.size() - body.size() - kChildren * child.size() - tail.size(), 'N');
    s += body;
    for (int i = 0; i < kChildren; ++i) s += child;
    s += tail;
    return s;
}

// Built on the first call and kept until the process ends. Callers pass it in before a PeakWatch
// starts, so the text itself does not count towards a reader's peak.
const std::string& longNameFile() {
    static const std::string text = longNameText(kTargetBytes);
    return text;
}

// --- The slice rules, for the document-based readers -------------------------------------------

struct LayerReading {
    std::string element;
    std::string name;
    // The first Name and the first Enabled of a layer win. Separate flags are needed because an
    // empty first Name must still block a later one, and a layer without Enabled counts as
    // enabled.
    bool nameSeen = false, enabledSeen = false, enabled = true;
    std::vector<float> rect, contour;

    void param(const char* paramName, const char* value) {
        // tinyxml2 returns null for a missing attribute. Such a parameter is dropped without
        // setting a flag, so a later one with the same name can still count.
        if (!paramName || !value) return;
        if (!std::strcmp(paramName, "Name") && !nameSeen) {
            nameSeen = true;
            name = value;
        } else if (!std::strcmp(paramName, "Enabled") && !enabledSeen) {
            enabledSeen = true;
            // Off for an empty value, "0", "false" and "False"; other text, such as "1" or
            // "FALSE", leaves the layer enabled.
            enabled = !(!*value || !std::strcmp(value, "0") || !std::strcmp(value, "false") || !std::strcmp(value, "False"));
        }
    }
    static void point(std::vector<float>& list, const char* xs, const char* ys) {
        if (!xs || !ys) return;
        // atof gives 0 for text that does not start with a number, so such a coordinate becomes 0
        // and the point is still passed on.
        slices::addOutlinePoint(list, static_cast<float>(std::atof(xs)), static_cast<float>(std::atof(ys)));
    }
    // Called once per layer, after all its parameters and points are in. Both document readers end
    // here, so they share one set of slice rules.
    void finish(slices::SliceSet& out, int screen) {
        slices::SliceSet::Slice s;
        s.name = name;
        s.screen = screen;
        s.enabled = enabled;
        slices::appendLayerSlice(out, element, s, rect, contour);
    }
};

template <typename Node, typename Fn>
void forEachChild(Node node, const char* name, Fn fn);

// pugixml gives an empty node for a missing child, and looking up a child of an empty node gives
// another. Chains of lookups therefore need no checks between the steps, and loops over missing
// lists simply do not run.
bool slicesWithPugixml(const std::string& text, slices::SliceSet& out) {
    out = slices::SliceSet();
    pugi::xml_document doc;
    // load_buffer parses a private copy of the text, so that copy is part of this reader's peak.
    if (!doc.load_buffer(text.data(), text.size())) return false;
    pugi::xml_node setup = doc.child("XmlState").child("ScreenSetup");
    if (!setup) return false;
    out.presetFile = setup.attribute("presetFile").value();
    pugi::xml_node size = setup.child("CurrentCompositionTextureSize");
    out.compositionWidth = static_cast<float>(size.attribute("width").as_double());
    out.compositionHeight = static_cast<float>(size.attribute("height").as_double());
    for (pugi::xml_node screen : setup.child("screens").children("Screen")) {
        // Counted before the layers are read: screens are numbered from 1, and one without layers
        // still counts.
        ++out.screenCount;
        for (pugi::xml_node layer : screen.child("layers").children()) {
            LayerReading r;
            r.element = layer.name();
            for (pugi::xml_node p : layer.child("Params").children("Param")) {
                pugi::xml_attribute v = p.attribute("value");
                // Tests whether the attribute exists, not whether it has text: an empty value
                // attribute is kept and does not fall back to default.
                if (!v) v = p.attribute("default");
                // value() returns an empty string for a missing attribute, so the null check in
                // param would not notice it; existence is tested here.
                if (p.attribute("name") && v) r.param(p.attribute("name").value(), v.value());
            }
            for (pugi::xml_node v : layer.child("InputRect").children("v"))
                LayerReading::point(r.rect, v.attribute("x").value(), v.attribute("y").value());
            for (pugi::xml_node v : layer.child("InputContour").children("v"))
                LayerReading::point(r.contour, v.attribute("x").value(), v.attribute("y").value());
            r.finish(out, out.screenCount);
        }
    }
    return true;
}

// Same reading as slicesWithPugixml, but tinyxml2 returns null pointers for missing elements, so
// each step down is checked before it is used.
bool slicesWithTinyxml2(const std::string& text, slices::SliceSet& out) {
    using tinyxml2::XMLElement;
    out = slices::SliceSet();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    XMLElement* state = doc.FirstChildElement("XmlState");
    XMLElement* setup = state ? state->FirstChildElement("ScreenSetup") : nullptr;
    if (!setup) return false;
    if (const char* file = setup->Attribute("presetFile")) out.presetFile = file;
    if (XMLElement* size = setup->FirstChildElement("CurrentCompositionTextureSize")) {
        out.compositionWidth = static_cast<float>(size->DoubleAttribute("width"));
        out.compositionHeight = static_cast<float>(size->DoubleAttribute("height"));
    }
    XMLElement* screens = setup->FirstChildElement("screens");
    // Without a screens element the loop starts at null, and the result is a preset with no
    // screens, not a failure.
    for (XMLElement* screen = screens ? screens->FirstChildElement("Screen") : nullptr; screen;
         screen = screen->NextSiblingElement("Screen")) {
        ++out.screenCount;
        XMLElement* layers = screen->FirstChildElement("layers");
        for (XMLElement* layer = layers ? layers->FirstChildElement() : nullptr; layer; layer = layer->NextSiblingElement()) {
            LayerReading r;
            r.element = layer->Name();
            if (XMLElement* params = layer->FirstChildElement("Params"))
                for (XMLElement* p = params->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param")) {
                    const char* v = p->Attribute("value");
                    if (!v) v = p->Attribute("default");
                    // Either pointer may be null here; param ignores the pair in that case.
                    r.param(p->Attribute("name"), v);
                }
            if (XMLElement* list = layer->FirstChildElement("InputRect"))
                for (XMLElement* v = list->FirstChildElement("v"); v; v = v->NextSiblingElement("v"))
                    LayerReading::point(r.rect, v->Attribute("x"), v->Attribute("y"));
            if (XMLElement* list = layer->FirstChildElement("InputContour"))
                for (XMLElement* v = list->FirstChildElement("v"); v; v = v->NextSiblingElement("v"))
                    LayerReading::point(r.contour, v->Attribute("x"), v->Attribute("y"));
            r.finish(out, out.screenCount);
        }
    }
    return true;
}

// --- Benchmarks -----------------------------------------------------------------------------

using Reader = bool (*)(const std::string&, slices::SliceSet&);

// Gives parsePreset the Reader signature; a status other than Ok counts as a failed read.
bool slicesWithParsePreset(const std::string& text, slices::SliceSet& out) {
    return slices::parsePreset(text, out) == slices::PresetStatus::Ok;
}

// The text is a parameter, so it is generated before the timed loop and not inside it.
void runReader(benchmark::State& state, Reader read, const std::string& text = presetText()) {
    size_t peak = 0;
    for (auto _ : state) {
        // A new watch for each iteration. The inner block destroys the slices before the next
        // watch takes its base; otherwise they would raise that base and hide part of the next
        // peak.
        PeakWatch watch;
        {
            slices::SliceSet set;
            if (!read(text, set)) state.SkipWithError("not read");
            benchmark::DoNotOptimize(set.slices.data());
        }
        peak = std::max(peak, watch.extra());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["file_MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_ParsePreset(benchmark::State& state) { runReader(state, slicesWithParsePreset); }
void BM_Pugixml(benchmark::State& state) { runReader(state, slicesWithPugixml); }
void BM_ParsePresetLongName(benchmark::State& state) { runReader(state, slicesWithParsePreset, longNameFile()); }

void BM_Tinyxml2(benchmark::State& state) { runReader(state, slicesWithTinyxml2); }

// The loader's whole path: the file read in chunks, then parsed. Peak heap is the file plus
// the slices plus a chunk.
void readFileAndParse(benchmark::State& state, const std::string& text) {
    // A writable array because mkstemp replaces the X characters in place; the same array then
    // names the file for reading and for unlink.
    char path[] = "/tmp/volumary-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("cannot write the preset file");
        return;
    }
    close(fd);
    size_t peak = 0;
    for (auto _ : state) {
        PeakWatch watch;
        {
            slices::SliceSet set;
            if (slices::readPresetFile(path, set) != slices::PresetStatus::Ok) state.SkipWithError("not read");
            benchmark::DoNotOptimize(set.slices.data());
        }
        peak = std::max(peak, watch.extra());
    }
    // Only after the loop, since each iteration opens the file by its path again.
    unlink(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["file_MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_ReadFileAndParsePreset(benchmark::State& state) { readFileAndParse(state, presetText()); }
void BM_ReadFileAndParsePresetLongName(benchmark::State& state) { readFileAndParse(state, longNameFile()); }

// Two settings here are relied on later. UseRealTime adds "/real_time" to the reported name, which
// printSummary looks up, and the millisecond unit is what RatioReporter divides by 1000 to get
// seconds.
BENCHMARK(BM_ParsePreset)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParsePresetLongName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tinyxml2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileAndParsePreset)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileAndParsePresetLongName)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only plain runs are kept, not aggregates such as mean or median. With repetitions, the
        // last run of a name overwrites the earlier ones.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
        // The base class prints the usual table; without this call the results would be stored but
        // not shown.
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per iteration, keyed by the full benchmark name.
    std::map<std::string, double> seconds;
};

void printSummary(const RatioReporter& reporter) {
    // Decimal megabytes, unlike the MiB of the counters.
    const double mb = static_cast<double>(bench::presetText().size()) / 1e6;
    auto time = [&](const char* name) {
        auto it = reporter.seconds.find(name);
        // 0 stands for a benchmark that did not run, for example one left out by a filter; the
        // rows that need it are then skipped.
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    const double ours = time("BM_ParsePreset/real_time");
    std::printf("\nPreset of %.1f MB (%zu bytes)\n", mb, bench::presetText().size());
    // With 0.05 s for parsePreset and 0.20 s for another reader, that reader's row shows 0.20 /
    // 0.05 = 4.00x; parsePreset's own row shows 1.00x.
    for (const char* name : {"BM_ParsePreset/real_time", "BM_Pugixml/real_time", "BM_Tinyxml2/real_time"}) {
        double t = time(name);
        if (t > 0 && ours > 0)
            std::printf("  %-28s %8.1f MB/s   parsePreset is %.2fx as fast\n", name, mb / t, t / ours);
    }
    const double longMb = static_cast<double>(longNameFile().size()) / 1e6;
    const struct {
        const char* longName;
        const char* benign;
    } pairs[] = {{"BM_ParsePresetLongName/real_time", "BM_ParsePreset/real_time"},
                 {"BM_ReadFileAndParsePresetLongName/real_time", "BM_ReadFileAndParsePreset/real_time"}};
    // Compares time per MB, so the two texts may differ in size. For equal sizes, 0.06 s against
    // 0.03 s prints 2.00x; a reader whose time grows with children times name length would show a
    // far larger figure.
    for (const auto& p : pairs) {
        const double t = time(p.longName), benign = time(p.benign);
        if (t > 0 && benign > 0)
            std::printf("  %-44s %8.1f MB/s   %.2fx the preset's time per MB\n", p.longName, longMb / t,
                        (t / longMb) / (benign / mb));
    }

    // Reads the preset once more with each reader, outside the timing, to show that the compared
    // speeds are for the same result.
    slices::SliceSet a, b, c;
    slicesWithParsePreset(bench::presetText(), a);
    slicesWithPugixml(bench::presetText(), b);
    slicesWithTinyxml2(bench::presetText(), c);
    std::printf("  slices: %zu; same slices from pugixml: %s, from tinyxml2: %s\n", a.slices.size(),
                slices::sameSlices(a, b) ? "yes" : "NO", slices::sameSlices(a, c) ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before pugixml allocates anything, because a block must be freed by the partner
    // of the function that made it. pugixml uses malloc by default, which the replaced operator
    // new would not count.
    pugi::set_memory_management_functions(countedAlloc, countedFree);
    // Initialize takes the library's own flags out of argv, so whatever is left afterwards is
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Generates the shared text up front, so that no benchmark includes that work.
    bench::presetText();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
