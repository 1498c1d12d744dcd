// plugMain called as a host calls it, with real records: the module-level answers, the
// instance requests and every failure of the function-code table.
#include "effect/params.h"
#include "test_support.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using testsupport::inProcessHost;
using vhost::PluginLibrary;

// Sends function codes to plugMain in this process and checks the answers and the state they leave
// behind. Requests without a handle go to the module and its single prototype, which is built on
// demand and shared by the tests that run in one process. Requests about an instance need a handle
// that was made live through adoption, and anything else must be refused. Failure takes two forms:
// a failure value for numbers and records, and null for texts. Tests that depend on a fresh
// prototype therefore de-initialise first.
constexpr FFUInt32 kNumNameFilter = effect::hostNumber(effect::kRowNameFilter), kNumGridColumns = effect::hostNumber(effect::kRowGridColumns),
                   kNumPresetFile = effect::hostNumber(effect::kRowPresetFile), kNumMotion = effect::hostNumber(effect::kRowMotion),
                   kNumSpeed = effect::hostNumber(effect::kRowSpeed), kNumTransformGroup = effect::hostNumber(effect::kRowRotateX);

bool failed(FFMixed m) { return PluginLibrary::failed(m); }
// An answer holds a number or a pointer in the same place, so the caller must know from the code
// sent which one to read.
FFUInt32 uintOf(FFMixed m) { return m.UIntValue; }

TEST(PlugMain, DescribesThePlugin) {
    const PluginLibrary& host = inProcessHost();
    const PluginInfoStruct* info = host.info();
    ASSERT_NE(info, nullptr);
    // The id is compared as exactly four characters, since no terminator may be assumed after
    // them.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "Zv2q");
    // The name is 15 characters and a NUL, 16 bytes in all. The explicit length keeps the NUL in
    // the expected string, so the padding is compared too.
    EXPECT_EQ(std::string(info->PluginName, sizeof info->PluginName), std::string("Zarnik Volumary\0", 16));
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    EXPECT_EQ(info->PluginType, static_cast<FFUInt32>(FF_EFFECT));

    const PluginExtendedInfoStruct* ext = host.extendedInfo();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    const std::string lead =
        "Gives a logo, a text or a video real 3D depth and moves it: spin, swing, wobble, flip, with an intro. ";
    ASSERT_NE(ext->Description, nullptr);
    const std::string description = ext->Description;
    EXPECT_EQ(description.compare(0, lead.size(), lead), 0);
    EXPECT_GT(description.size(), lead.size());  // the maker's web address follows
    // The lead ends in a space, so the search starts at the first character after it. Finding no
    // further space means the rest is one unbroken word.
    EXPECT_EQ(description.find(' ', lead.size()), std::string::npos);
    ASSERT_NE(ext->About, nullptr);
    EXPECT_STRNE(ext->About, "");
    EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);
}

TEST(PlugMain, AnswersCapabilities) {
    const struct {
        // A capability that is unsupported or unknown answers 0, not the failure value, even for
        // the largest number.
        FFUInt32 cap, answer;
    } cases[] = {{ffcap::SetTime, 1}, {ffcap::MinInputFrames, 1}, {ffcap::MaxInputFrames, 1},
                 {ffcap::TopLeftTextureOrientation, 0}, {0, 0}, {1, 0}, {12, 0}, {99, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) EXPECT_EQ(inProcessHost().capability(c.cap), c.answer) << c.cap;
}

TEST(PlugMain, InitialisesItselfOnTheFirstParameterQuery) {
    const PluginLibrary& host = inProcessHost();
    // An earlier test in the same process may have left a prototype, so it is removed before the
    // query that has to build one.
    ASSERT_TRUE(host.deinitialise());
    EXPECT_EQ(ffgl::currentPrototype(), nullptr);
    EXPECT_EQ(host.parameterCount(), 46u);
    EXPECT_NE(ffgl::currentPrototype(), nullptr);
    EXPECT_TRUE(host.initialise());  // already there: still success
    ASSERT_TRUE(host.deinitialise());
    ASSERT_TRUE(host.deinitialise());  // nothing left to destroy
    // Leaves a prototype in place for whatever runs next in this process.
    EXPECT_TRUE(host.initialise());
}

TEST(PlugMain, DeinitialiseThenInitialiseBuildsAFreshPrototype) {
    const PluginLibrary& host = inProcessHost();
    ASSERT_TRUE(host.initialise());
    // This pointer must not be used after the de-initialise below. Comparing it with the new
    // prototype's address would prove nothing either, as memory can be reused, so the test looks
    // at a value: 3.0 is set on the old one and the new one must show the default 0.35.
    CFFGLPlugin* old = ffgl::currentPrototype();
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(old->SetFloatParameter(kNumSpeed, 3.0f), FF_SUCCESS);
    ASSERT_TRUE(host.deinitialise());
    ASSERT_TRUE(host.initialise());
    ASSERT_NE(ffgl::currentPrototype(), nullptr);
    EXPECT_FLOAT_EQ(ffgl::currentPrototype()->GetFloatParameter(kNumSpeed), 0.35f);
}

TEST(PlugMain, RangeQueriesTurnOwnUnitsOn) {
    RangeStruct range{};
    ASSERT_TRUE(inProcessHost().parameterRange(kNumSpeed, range));
    // Asking for a range changes module state: from then on the host is taken to work in a
    // parameter's own units.
    EXPECT_TRUE(ffgl::hostUsesRanges());
    EXPECT_TRUE(failed(inProcessHost().call(ffcode::GetRange, nullptr)));
}

// A handle plugMain did not hand out (none, a real instance it never made live, an address
// with nothing behind it) fails every instance request and is never read or written.
TEST(PlugMain, RequestsThatNeedALiveInstanceFailWithAnyOtherHandle) {
    const PluginLibrary& host = inProcessHost();
    // The values sent here differ from the defaults checked at the end, such as speed 0.5 against
    // 0.35, tempo 128 against 120 and width 64 against 0. A request that got through to the
    // instance would therefore show.
    SetParameterStruct set{kNumSpeed, PluginLibrary::mixedOf(0.5f)};
    SetParameterStruct setText{kNumNameFilter, ffPtr("Left")};
    double time = 1.0;
    FFGLViewportStruct viewport{0, 0, 64, 64};
    SetParameterElementValueStruct element{kNumMotion, 0, PluginLibrary::mixedOf(1.0f)};
    SetBeatinfoStruct beat{128.0f, 0.5f};
    SetHostinfoStruct hostInfo{"host", "1.0"};
    ParamEventStruct events[4];
    GetParamEventsStruct eventsRecord{4, events};
    char buffer[16];
    GetStringStruct displayName{kNumSpeed, {buffer, sizeof buffer}};
    ProcessOpenGLStruct frame{0, nullptr, 0};
    const struct {
        // Wherever a code takes a record it gets a real one, so a null record cannot be the cause
        // of the failure.
        FFUInt32 code;
        FFMixed input;
    } cases[] = {
        {ffcode::GetParameterDisplay, ffUInt(kNumSpeed)}, {ffcode::SetParameter, ffPtr(&set)},
        {ffcode::SetParameter, ffPtr(&setText)},         {ffcode::GetParameter, ffUInt(kNumSpeed)},
        {ffcode::GetInputStatus, ffUInt(0)},             {ffcode::ProcessOpenGL, ffPtr(&frame)},
        {ffcode::DeinstantiateGL, ffUInt(0)},            {ffcode::SetTime, ffPtr(&time)},
        {ffcode::Connect, ffUInt(0)},                    {ffcode::Disconnect, ffUInt(0)},
        {ffcode::Resize, ffPtr(&viewport)},              {ffcode::SetParameterElementValue, ffPtr(&element)},
        {ffcode::SetBeatInfo, ffPtr(&beat)},             {ffcode::SetHostInfo, ffPtr(&hostInfo)},
        {ffcode::SetSampleRate, ffUInt(48000)},          {ffcode::GetParameterEvents, ffPtr(&eventsRecord)},
        {ffcode::EnablePluginCap, ffUInt(ffcap::SetTime)}, {ffcode::GetParameterDisplayName, ffPtr(&displayName)},
        {ffcode::GetParameter, ffUInt(kNumNameFilter)},
    };
    // Texts are answered as pointers: null, never the failure value a host would read through.
    const auto answersText = [](FFUInt32 code, FFMixed input) {
        // GetParameter is in the table twice and its number decides the form of the answer: the
        // speed is a float and fails with the failure value, while the name filter is a text and
        // answers null.
        return code == ffcode::GetParameterDisplay || (code == ffcode::GetParameter && input.UIntValue == kNumNameFilter);
    };
    // Passing false gives a real instance that is not made live. Its memory is readable, so only a
    // check of the handle itself can turn it away.
    testsupport::InstancePtr neverHandedOut = testsupport::makeInstance(false);
    ASSERT_NE(neverHandedOut, nullptr);
    const struct {
        const char* what;
        // Reading through 0x10 would normally crash the process, so a handle has to be recognised
        // without being followed.
        FFInstanceID handle;
    } handles[] = {{"none", nullptr},
                   {"an instance never handed out", neverHandedOut.get()},
                   {"an address with nothing behind it", reinterpret_cast<FFInstanceID>(uintptr_t{0x10})}};
    for (const auto& h : handles) {
        for (const auto& c : cases) {
            const FFMixed answer = host.call(c.code, c.input, h.handle);
            if (answersText(c.code, c.input))
                EXPECT_EQ(answer.PointerValue, nullptr) << h.what << ", code " << c.code;
            else
                EXPECT_TRUE(failed(answer)) << h.what << ", code " << c.code;
        }
        // Null is a valid handle for the next requests, which the prototype then answers, so their
        // failures are expected only for the other two.
        if (!h.handle) continue;
        // Requests answered by the instance when one is named, else by the prototype.
        EXPECT_TRUE(failed(host.call(ffcode::GetNumParameterElements, kNumMotion, h.handle))) << h.what;
        EXPECT_TRUE(failed(host.call(ffcode::GetParameterVisibility, kNumMotion, h.handle))) << h.what;
        EXPECT_EQ(host.elementName(kNumMotion, 2, h.handle), "") << h.what;
        GetParameterElementValueStruct value{kNumMotion, 2};
        EXPECT_TRUE(failed(host.call(ffcode::GetParameterElementValue, &value, h.handle))) << h.what;
        // Requests of the prototype alone do not look at the handle.
        EXPECT_EQ(host.call(ffcode::GetNumParameters, 0u, h.handle).UIntValue, 46u) << h.what;
    }
    // DeinstantiateGL was among the requests sent with this handle. Reading the instance here
    // relies on that request having been refused, as it would otherwise have been deleted.
    CFFGLPlugin& untouched = *neverHandedOut;
    EXPECT_EQ(untouched.hostTime, 0.0);
    EXPECT_FLOAT_EQ(untouched.bpm, 120.0f);
    EXPECT_EQ(untouched.hostName, "");
    EXPECT_EQ(untouched.sampleRate, 0u);
    EXPECT_EQ(untouched.currentViewport.width, 0u);
    EXPECT_FLOAT_EQ(untouched.GetFloatParameter(kNumSpeed), 0.35f);
    EXPECT_STREQ(untouched.GetTextParameter(kNumNameFilter), "");
    EXPECT_FLOAT_EQ(untouched.GetParamInfo(kNumMotion)->elements[0].value, 0.0f);
}

TEST(PlugMain, RetiredAndUnknownCodesFail) {
    auto instance = testsupport::makeInstance();
    ASSERT_NE(instance, nullptr);
    const FFUInt32 codes[] = {1, 3, 11, 12, 14, 24, 25, 26, 27, 28, 29, 30, 52, 53, 100, 0xFFFFFFFFu};
    // Each code is sent with no handle and with a live one, so that the failure cannot be put down
    // to a missing instance.
    for (FFUInt32 code : codes) {
        EXPECT_TRUE(failed(inProcessHost().call(code, 0u, nullptr))) << code;
        EXPECT_TRUE(failed(inProcessHost().call(code, 0u, instance.get()))) << code;
    }
}

TEST(PlugMain, NullRecordsFailOrAnswerNull) {
    const PluginLibrary& host = inProcessHost();
    auto instance = testsupport::makeInstance();
    ASSERT_NE(instance, nullptr);
    const FFUInt32 failingCodes[] = {ffcode::GetRange, ffcode::GetParameterGroup, ffcode::GetParameterElementValue,
                                     ffcode::GetThumbnail, ffcode::InstantiateGL};
    for (FFUInt32 code : failingCodes) EXPECT_TRUE(failed(host.call(code, nullptr))) << code;
    // These two answer with texts, so a null record gives a null pointer where the codes above
    // give the failure value.
    EXPECT_EQ(host.call(ffcode::GetParameterElementName, nullptr).PointerValue, nullptr);
    EXPECT_EQ(host.call(ffcode::GetFileParameterExtension, nullptr).PointerValue, nullptr);
    const FFUInt32 instanceCodes[] = {ffcode::SetParameter, ffcode::SetTime, ffcode::Resize,
                                      ffcode::SetParameterElementValue, ffcode::SetBeatInfo, ffcode::SetHostInfo,
                                      ffcode::GetParameterEvents, ffcode::GetParameterDisplayName};
    // A live handle is passed, which leaves the null record as the only reason to fail.
    for (FFUInt32 code : instanceCodes) EXPECT_TRUE(failed(host.call(code, nullptr, instance.get()))) << code;
}

TEST(PlugMain, ModuleQueriesWithoutParameters) {
    const PluginLibrary& host = inProcessHost();
    EXPECT_EQ(host.call(ffcode::GetPluginShortName, 0u).PointerValue, nullptr);
    // The parameter has elements but no separators, so index 0 is already past the end in the
    // request below.
    EXPECT_EQ(uintOf(host.call(ffcode::GetNumElementSeparators, kNumMotion)), 0u);
    GetSeparatorElementIndexStruct separator{kNumMotion, 0};
    EXPECT_TRUE(failed(host.call(ffcode::GetSeparatorElementIndex, &separator)));
    EXPECT_TRUE(failed(host.call(ffcode::EnablePluginCap, ffcap::SetTime)));
}

TEST(PlugMain, ThumbnailFailsWithAnEmptySize) {
    // The size goes in as 64 by 32, so the zeros checked afterwards must have been written by the
    // failing call.
    GetThumbnailStruct thumb{64, 32, nullptr};
    EXPECT_TRUE(failed(inProcessHost().call(ffcode::GetThumbnail, &thumb)));
    EXPECT_EQ(thumb.width, 0u);
    EXPECT_EQ(thumb.height, 0u);
}

TEST(PlugMain, GroupNameFitsTheHostBuffer) {
    const struct {
        FFUInt32 size;
        bool ok;
        // The size counts the terminator. Size 4 gives "Tra" and a NUL, size 9 loses the last
        // letter, and size 10 is the first to hold all nine letters. Size 0 has no room even for
        // the NUL, so the call fails and the fill stays.
        const char* written;
    } cases[] = {{0, false, "#####"}, {1, true, ""}, {4, true, "Tra"}, {9, true, "Transfor"},
                 {10, true, "Transform"}, {64, true, "Transform"}};
    for (const auto& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        GetStringStruct rec{kNumTransformGroup, {buffer, c.size}};
        EXPECT_EQ(!failed(inProcessHost().call(ffcode::GetParameterGroup, &rec)), c.ok) << c.size;
        EXPECT_EQ(std::string(buffer, std::strlen(c.written)), c.written) << c.size;
        // The byte just past the given size must still hold the fill, for example buffer[4] for
        // size 4. Size 64 has no such byte, and buffer[63] was set to NUL above, hence the upper
        // bound.
        if (c.size > 0 && c.size < 63) {
            EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
        }
    }
    GetStringStruct noAddress{kNumTransformGroup, {nullptr, 16}};
    EXPECT_TRUE(failed(inProcessHost().call(ffcode::GetParameterGroup, &noAddress)));
}

// Gives each test a live instance of its own, so values set in one test cannot show in another.
// The call overloads wrap a record or a number and always name that instance.
class PlugMainInstance : public ::testing::Test {
protected:
    void SetUp() override {
        instance = testsupport::makeInstance();
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on with
        // a null instance, which plugMain would take as no handle at all.
        ASSERT_NE(instance, nullptr);
    }
    FFMixed call(FFUInt32 code, FFMixed input) { return inProcessHost().call(code, input, instance.get()); }
    FFMixed call(FFUInt32 code, const void* record) { return call(code, ffPtr(record)); }
    // Numbers must be passed as unsigned, as in 0u. A plain 0 converts equally well to a pointer
    // and to FFUInt32, and the call would be ambiguous.
    FFMixed call(FFUInt32 code, FFUInt32 number) { return call(code, ffUInt(number)); }
    testsupport::InstancePtr instance;
};

TEST_F(PlugMainInstance, SetParameterRoutesTextsAndFloats) {
    const PluginLibrary& host = inProcessHost();
    EXPECT_TRUE(host.setText(instance.get(), kNumPresetFile, "/stage/wall.xml"));
    EXPECT_TRUE(host.setText(instance.get(), kNumNameFilter, "Left"));
    EXPECT_EQ(host.getText(instance.get(), kNumPresetFile), "/stage/wall.xml");
    EXPECT_EQ(host.getText(instance.get(), kNumNameFilter), "Left");
    // A null text is accepted and stored as the empty text; it is not a failure.
    EXPECT_TRUE(host.setText(instance.get(), kNumNameFilter, nullptr));
    EXPECT_EQ(host.getText(instance.get(), kNumNameFilter), "");

    EXPECT_TRUE(host.setFloat(instance.get(), kNumSpeed, 2.5f));
    EXPECT_FLOAT_EQ(host.getFloat(instance.get(), kNumSpeed), 2.5f);
    EXPECT_EQ(host.display(instance.get(), kNumSpeed), "2.50");
    // A value out of range is accepted and clamped, 70 becoming 64, whereas NaN is refused and the
    // 2.5 set before stays.
    EXPECT_TRUE(host.setFloat(instance.get(), kNumGridColumns, 70.0f));
    EXPECT_FLOAT_EQ(host.getFloat(instance.get(), kNumGridColumns), 64.0f);
    EXPECT_FALSE(host.setFloat(instance.get(), kNumSpeed, std::nanf("")));
    EXPECT_FLOAT_EQ(host.getFloat(instance.get(), kNumSpeed), 2.5f);
    // The count serves as a number no parameter has: setting it fails, and its display text comes
    // back empty.
    EXPECT_FALSE(host.setFloat(instance.get(), effect::kHostParamCount, 0.5f));
    EXPECT_EQ(host.display(instance.get(), effect::kHostParamCount), "");
}

TEST_F(PlugMainInstance, InputStatus) {
    // Only input 0 exists, in line with the maximum of one input frame among the capabilities.
    EXPECT_EQ(uintOf(call(ffcode::GetInputStatus, 0u)), 1u);
    EXPECT_TRUE(failed(call(ffcode::GetInputStatus, 1u)));
    EXPECT_TRUE(failed(call(ffcode::GetInputStatus, 0xFFFFFFFFu)));
}

TEST_F(PlugMainInstance, StoresTimeBeatHostAndViewport) {
    EXPECT_FLOAT_EQ(instance->bpm, 120.0f);
    EXPECT_FLOAT_EQ(instance->barPhase, 0.0f);
    double time = 12.5;
    SetBeatinfoStruct beat{128.0f, 0.25f};
    SetHostinfoStruct hostInfo{"Some Host", "7.1"};
    FFGLViewportStruct viewport{1, 2, 640, 360};
    EXPECT_FALSE(failed(call(ffcode::SetTime, &time)));
    EXPECT_FALSE(failed(call(ffcode::SetBeatInfo, &beat)));
    EXPECT_FALSE(failed(call(ffcode::SetHostInfo, &hostInfo)));
    EXPECT_FALSE(failed(call(ffcode::SetSampleRate, 44100u)));
    EXPECT_FALSE(failed(call(ffcode::Resize, &viewport)));
    EXPECT_FALSE(failed(call(ffcode::Connect, 0u)));
    EXPECT_FALSE(failed(call(ffcode::Disconnect, 0u)));
    EXPECT_EQ(instance->hostTime, 12.5);
    EXPECT_FLOAT_EQ(instance->bpm, 128.0f);
    EXPECT_FLOAT_EQ(instance->barPhase, 0.25f);
    EXPECT_EQ(instance->hostName, "Some Host");
    EXPECT_EQ(instance->hostVersion, "7.1");
    EXPECT_EQ(instance->sampleRate, 44100u);
    EXPECT_EQ(instance->currentViewport.width, 640u);
    EXPECT_EQ(instance->currentViewport.y, 2u);
    // Null names are allowed and clear what was stored, so the name set above must be gone
    // afterwards.
    SetHostinfoStruct nullNames{nullptr, nullptr};
    EXPECT_FALSE(failed(call(ffcode::SetHostInfo, &nullNames)));
    EXPECT_EQ(instance->hostName, "");
}

TEST_F(PlugMainInstance, ElementValuesAreTheInstancesOwn) {
    // Element 2 has the value 2 in the prototype. Setting 7 on the instance must leave that alone,
    // so the same element is read with and without the handle.
    SetParameterElementValueStruct set{kNumMotion, 2, PluginLibrary::mixedOf(7.0f)};
    EXPECT_FALSE(failed(call(ffcode::SetParameterElementValue, &set)));
    EXPECT_FLOAT_EQ(inProcessHost().elementValue(kNumMotion, 2, instance.get()), 7.0f);
    EXPECT_FLOAT_EQ(inProcessHost().elementValue(kNumMotion, 2), 2.0f);  // the prototype's
    EXPECT_EQ(inProcessHost().elementName(kNumMotion, 2, instance.get()), "Spin X");
    EXPECT_EQ(inProcessHost().elementCount(kNumMotion, instance.get()), 14u);
    EXPECT_EQ(uintOf(call(ffcode::GetParameterVisibility, kNumMotion)), 1u);

    // There are 14 elements, numbered 0 to 13, so 14 is the first index past the end. The file
    // parameter has none, so even 0 fails there.
    SetParameterElementValueStruct pastEnd{kNumMotion, 14, PluginLibrary::mixedOf(1.0f)};
    SetParameterElementValueStruct noElements{kNumPresetFile, 0, PluginLibrary::mixedOf(1.0f)};
    SetParameterElementValueStruct noParameter{effect::kHostParamCount, 0, PluginLibrary::mixedOf(1.0f)};
    EXPECT_TRUE(failed(call(ffcode::SetParameterElementValue, &pastEnd)));
    EXPECT_TRUE(failed(call(ffcode::SetParameterElementValue, &noElements)));
    EXPECT_TRUE(failed(call(ffcode::SetParameterElementValue, &noParameter)));
}

// No GL exists in this process: a frame before InitGL must fail before any GL call.
TEST_F(PlugMainInstance, ProcessingBeforeInitGlFails) {
    // The frame carries a complete texture record, so the missing InitGL is what has to stop it,
    // not an absent input.
    FFGLTextureStruct texture{64, 32, 64, 32, 5};
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct frame{1, inputs, 0};
    EXPECT_TRUE(failed(call(ffcode::ProcessOpenGL, &frame)));
    EXPECT_TRUE(failed(call(ffcode::ProcessOpenGL, nullptr)));
}

TEST_F(PlugMainInstance, RaisesNoEventsAndHasNoDisplayNames) {
    ParamEventStruct events[4];
    // The count works both ways: it goes in as the room for 4 events and comes back as the number
    // written, here 0.
    GetParamEventsStruct rec{4, events};
    EXPECT_FALSE(failed(call(ffcode::GetParameterEvents, &rec)));
    EXPECT_EQ(rec.numEvents, 0u);

    char buffer[8];
    // The fill makes sure that the empty name read below comes from a terminator the call wrote.
    std::memset(buffer, '#', sizeof buffer);
    GetStringStruct name{kNumSpeed, {buffer, sizeof buffer}};
    EXPECT_FALSE(failed(call(ffcode::GetParameterDisplayName, &name)));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(failed(call(ffcode::EnablePluginCap, ffcap::SetTime)));
}

// An instance whose answers throw, as a failing effect might.
class ThrowingInstance : public CFFGLPlugin {
public:
    // The parameter types steer GetParameter: number 0 is a text and leads to GetTextParameter,
    // number 1 is a float and leads to GetFloatParameter. Each getter that can be reached this way
    // throws.
    ThrowingInstance() {
        SetParamInfo(0, "Words", fftype::Text, "");
        SetParamInfo(1, "Level", fftype::Standard, 0.5f);
    }
    char* GetParameterDisplay(FFUInt32) override { throw std::runtime_error("display"); }
    char* GetTextParameter(FFUInt32) override { throw std::runtime_error("text"); }
    float GetFloatParameter(FFUInt32) override { throw std::runtime_error("value"); }
};

TEST(PlugMain, ThrowingTextRequestsAnswerNullAndOthersFailure) {
    ThrowingInstance instance;
    // The instance lives on the stack, so it must leave through releaseInstance at the end.
    // DeinstantiateGL would delete it.
    const FFInstanceID handle = ffgl::adoptInstance(&instance);
    ASSERT_NE(handle, nullptr);
    const struct {
        const char* what;
        FFUInt32 code, number;
        bool text;
    } cases[] = {
        {"display", ffcode::GetParameterDisplay, 1, true},
        {"text value", ffcode::GetParameter, 0, true},
        {"float value", ffcode::GetParameter, 1, false},
    };
    // An exception must not leave plugMain, whose caller is a host. It turns into the failure form
    // that fits the request, as for a refused handle.
    for (const auto& c : cases) {
        const FFMixed answer = inProcessHost().call(c.code, c.number, handle);
        if (c.text)
            EXPECT_EQ(answer.PointerValue, nullptr) << c.what;
        else
            EXPECT_TRUE(failed(answer)) << c.what;
    }
    // This has to run before the instance goes out of scope, or the module would keep a live
    // handle to a destroyed object.
    ffgl::releaseInstance(handle);
}

TEST(PlugMain, InstantiateNeedsAViewport) {
    EXPECT_TRUE(failed(inProcessHost().call(ffcode::InstantiateGL, nullptr)));
}

TEST(PlugMain, LogCallbackIsStoredAndReplaced) {
    struct Log {
        static void FF_CALL first(const char*) {}
        static void FF_CALL second(const char*) {}
    };
    SetLogCallback(&Log::first);
    EXPECT_EQ(ffgl::logCallback(), &Log::first);
    SetLogCallback(&Log::second);
    EXPECT_EQ(ffgl::logCallback(), &Log::second);
    // Null is a valid callback and clears the stored one, so the module keeps no pointer to this
    // test's functions.
    SetLogCallback(nullptr);
    EXPECT_EQ(ffgl::logCallback(), nullptr);
}

}  // namespace
