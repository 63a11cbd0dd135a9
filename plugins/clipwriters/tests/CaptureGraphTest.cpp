// The capture source filters as COM objects (their one pin, its
// interfaces, the live source's state), their pins connected to a sink that
// records what it receives (the buffers agreed on, the stamps, lengths and
// flags of every sample), the capture graph the AVI writer builds (filters,
// connections, stream control), and the writer's losses reported through
// IsFlushed: a file that cannot be made, a graph with nothing to record, a
// disk that refuses the writes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "platform/com/shlobj.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "plugins/clipwriters/AVIFileWriter.h"
#include "plugins/clipwriters/DShowCapture.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"

namespace clipwriters_test {
namespace {

using Orvanta::AudioCapturePin;
using Orvanta::AutoCom;
using Orvanta::DShowCapture;
using Orvanta::VideoCapturePin;

constexpr uint32_t kFrameBytes = 720 * 486 * 2;

struct Received {
  REFERENCE_TIME start, stop;
  long length;
  bool sync, preroll;
  uint8_t first;
};

class RecordingSink;

// An input pin that takes every type, asks for an alignment of 16 and
// keeps a note of each sample before handing it back.
class RecordingPin final : public CBasePin, public IMemInputPin {
 public:
  RecordingPin(CBaseFilter* filter, CCritSec* lock)
      : CBasePin("recording input", filter, lock, nullptr, u"in", PINDIR_INPUT) {}
  ~RecordingPin() override {
    if (fAllocator) fAllocator->Release();
  }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL) override {
    allocator->AddRef();
    if (fAllocator) fAllocator->Release();
    fAllocator = allocator;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
    props->cbAlign = 16;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
    Received r{};
    sample->GetTime(&r.start, &r.stop);
    r.length = sample->GetActualDataLength();
    r.sync = sample->IsSyncPoint() == S_OK;
    r.preroll = sample->IsPreroll() == S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    r.first = data[0];
    samples.push_back(r);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

  std::vector<Received> samples;
  IMemAllocator* fAllocator = nullptr;
};

class RecordingSink final : public CBaseFilter {
 public:
  RecordingSink() : CBaseFilter("recording sink", nullptr, &fSinkLock, GUID_NULL), pin(this, &fSinkLock) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
  CCritSec fSinkLock;
  RecordingPin pin;
};

template <typename T>
AutoCom<T> Ask(IUnknown* object, REFIID iid) {
  AutoCom<T> answer;
  if (FAILED(object->QueryInterface(iid, answer.OutVoid()))) answer.Reset();
  return answer;
}

AutoCom<DShowCapture::CaptureFilter> MakeVideoFilter(double rate = 29.97) {
  auto* filter = new DShowCapture::CaptureFilter(rate, MakeFormat("2vuy", 720, 486, kFrameBytes), true, 0, 0, 0);
  filter->AddRef();
  return AutoCom<DShowCapture::CaptureFilter>(filter);
}

AutoCom<DShowCapture::CaptureFilter> MakeAudioFilter(uint32_t bits) {
  auto* filter =
      new DShowCapture::CaptureFilter(29.97, MakeFormat("2vuy", 720, 486, kFrameBytes), false, 48000, 2, bits);
  filter->AddRef();
  return AutoCom<DShowCapture::CaptureFilter>(filter);
}

class ComApartment : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }

  // A graph of one capture filter feeding a recording sink, running.
  void Connect(DShowCapture::CaptureFilter* source) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               fGraph.OutVoid()),
              S_OK);
    fSink = new RecordingSink();
    fSink->AddRef();
    ASSERT_EQ(fGraph->AddFilter(source, u"source"), S_OK);
    ASSERT_EQ(fGraph->AddFilter(fSink.Get(), u"sink"), S_OK);
    ASSERT_EQ(fGraph->ConnectDirect(source->GetPin(0), &fSink->pin, nullptr), S_OK);
    fControl = Ask<IMediaControl>(fGraph.Get(), IID_IMediaControl);
    ASSERT_TRUE(fControl);
    ASSERT_EQ(fControl->Run(), S_OK);
  }
  ALLOCATOR_PROPERTIES Agreed() {
    ALLOCATOR_PROPERTIES props{};
    EXPECT_NE(fSink->pin.fAllocator, nullptr);
    if (fSink->pin.fAllocator) fSink->pin.fAllocator->GetProperties(&props);
    return props;
  }

  AutoCom<IGraphBuilder> fGraph;
  AutoCom<RecordingSink> fSink;
  AutoCom<IMediaControl> fControl;
};

using CaptureFilters = ComApartment;

TEST_F(CaptureFilters, EachHasOnePinWithTheInterfacesOfALiveCapturePin) {
  struct Row {
    AutoCom<DShowCapture::CaptureFilter> filter;
    CLSID clsid;
    const char16_t* pin;
  };
  Row rows[2] = {{MakeVideoFilter(), Orvanta::CLSID_ZARNVideoCaptureFilter, u"ZARN Video Capture Pin"},
                 {MakeAudioFilter(24), Orvanta::CLSID_ZARNAudioCaptureFilter, u"ZARN Audio Capture Pin"}};
  for (Row& row : rows) {
    DShowCapture::CaptureFilter* filter = row.filter.Get();
    SCOPED_TRACE(filter->IsVideo() ? "video" : "audio");
    EXPECT_EQ(filter->GetPinCount(), 1);
    EXPECT_EQ(filter->GetPin(1), nullptr);
    CLSID clsid{};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == row.clsid);
    EXPECT_EQ(filter->GetMiscFlags(), ULONG(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    EXPECT_TRUE(Ask<IAMFilterMiscFlags>(static_cast<IBaseFilter*>(filter), IID_IAMFilterMiscFlags));
    EXPECT_EQ(filter->GetSetupData(), nullptr);

    IPin* pin = filter->GetPin(0);
    ASSERT_NE(pin, nullptr);
    PIN_INFO info{};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), row.pin);
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(filter));
    info.pFilter->Release();
    // The pin answers for its filter and for what a capture pin carries.
    EXPECT_EQ(Ask<IBaseFilter>(pin, IID_IBaseFilter).Get(), static_cast<IBaseFilter*>(filter));
    for (const IID* iid : {&IID_IPin, &IID_IAMStreamControl, &IID_IAMStreamConfig, &IID_IAMPushSource,
                           &IID_IAMLatency, &IID_IKsPropertySet})
      EXPECT_TRUE(Ask<IUnknown>(pin, *iid));
    EXPECT_FALSE(Ask<IUnknown>(pin, IID_IMemInputPin));

    // One type: the enumeration ends after it.
    CMediaType type;
    auto* base = static_cast<CBasePin*>(filter->GetPin(0));
    EXPECT_EQ(base->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(base->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    AutoCom<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* offered[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(2, offered, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(pin->QueryAccept(offered[0]), S_OK);
    DeleteMediaType(offered[0]);

    // The pin category through the property set, as the builder asks it.
    auto properties = Ask<IKsPropertySet>(pin, IID_IKsPropertySet);
    ASSERT_TRUE(properties);
    GUID category{};
    DWORD returned = 0;
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 15, &returned),
              E_UNEXPECTED);
    ASSERT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16, &returned), S_OK);
    EXPECT_TRUE(category == PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16), E_NOTIMPL);

    auto push = Ask<IAMPushSource>(pin, IID_IAMPushSource);
    ASSERT_TRUE(push);
    REFERENCE_TIME t = -1;
    ULONG flags = 7;
    EXPECT_EQ(push->GetLatency(&t), S_OK);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(push->GetPushSourceFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(push->SetPushSourceFlags(1), E_NOTIMPL);
    EXPECT_EQ(push->GetMaxStreamOffset(&t), S_OK);
    EXPECT_EQ(t, 1000000);
    EXPECT_EQ(push->SetMaxStreamOffset(5), S_OK);
    EXPECT_EQ(push->GetMaxStreamOffset(&t), S_OK);
    EXPECT_EQ(t, 1000000);
    EXPECT_EQ(push->SetStreamOffset(1234), S_OK);
    EXPECT_EQ(push->GetStreamOffset(&t), S_OK);
    EXPECT_EQ(t, 1234);
    EXPECT_EQ(push->GetStreamOffset(nullptr), E_POINTER);
  }
}

TEST_F(CaptureFilters, ALiveSourceCannotCueWhilePaused) {
  auto filter = MakeVideoFilter();
  FILTER_STATE state = State_Running;
  EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);
  struct Step {
    HRESULT (*move)(IBaseFilter*);
    FILTER_STATE state;
    HRESULT answer;
  } steps[] = {{[](IBaseFilter* f) { return f->Stop(); }, State_Stopped, S_OK},
               {[](IBaseFilter* f) { return f->Pause(); }, State_Paused, VFW_S_CANT_CUE},
               {[](IBaseFilter* f) { return f->Run(0); }, State_Running, S_OK},
               {[](IBaseFilter* f) { return f->Pause(); }, State_Paused, VFW_S_CANT_CUE},
               {[](IBaseFilter* f) { return f->Stop(); }, State_Stopped, S_OK}};
  for (const Step& step : steps) {
    ASSERT_EQ(step.move(filter.Get()), S_OK);
    EXPECT_EQ(filter->GetState(0, &state), step.answer);
    EXPECT_EQ(state, step.state);
  }
  // The graph passes the answer on.
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, fGraph.OutVoid()),
            S_OK);
  ASSERT_EQ(fGraph->AddFilter(filter.Get(), u"live"), S_OK);
  auto control = Ask<IMediaControl>(fGraph.Get(), IID_IMediaControl);
  ASSERT_EQ(control->Pause(), S_OK);
  OAFilterState graphState = -1;
  EXPECT_EQ(control->GetState(500, &graphState), VFW_S_CANT_CUE);
  EXPECT_EQ(graphState, State_Paused);
  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(control->GetState(500, &graphState), S_OK);
  EXPECT_EQ(graphState, State_Stopped);
}

TEST_F(CaptureFilters, TheVideoPinDeliversEachFrameInABufferOfItsOwnStampedOneFrameApart) {
  auto filter = MakeVideoFilter();
  Connect(filter.Get());
  ALLOCATOR_PROPERTIES props = Agreed();
  EXPECT_EQ(props.cBuffers, 32);
  EXPECT_EQ(props.cbBuffer, long(kFrameBytes));
  EXPECT_EQ(props.cbPrefix, 0);
  EXPECT_EQ(props.cbAlign, 16);  // as the peer proposed
  VideoCapturePin* pin = filter->GetVideoPin();
  std::vector<uint8_t> frame(kFrameBytes);
  EXPECT_FALSE(pin->DeliverFrame(nullptr, kFrameBytes));
  EXPECT_FALSE(pin->DeliverFrame(frame.data(), 0));
  for (int n = 0; n < 40; ++n) {  // more than the pool: each sample came back
    frame[0] = uint8_t(n);
    ASSERT_TRUE(pin->DeliverFrame(frame.data(), kFrameBytes)) << n;
  }
  pin->WaitForBuffers();
  const auto& got = fSink->pin.samples;
  ASSERT_EQ(got.size(), 40u);
  for (size_t n = 0; n < got.size(); ++n) {
    EXPECT_EQ(got[n].start, int64_t(n) * 333667);
    EXPECT_EQ(got[n].stop, int64_t(n + 1) * 333667);
    EXPECT_EQ(got[n].length, long(kFrameBytes));
    EXPECT_TRUE(got[n].sync);
    EXPECT_FALSE(got[n].preroll);
    EXPECT_EQ(got[n].first, uint8_t(n));
  }
  // Stopped, the allocator gives nothing: a frame is lost, not waited for.
  ASSERT_EQ(fControl->Stop(), S_OK);
  EXPECT_FALSE(pin->DeliverFrame(frame.data(), kFrameBytes));
}

TEST_F(CaptureFilters, TheAudioPinFillsWholeBuffersAndFlushesTheLastWithItsSampleFrames) {
  struct Row {
    uint32_t bits;
    long buffer;
    uint32_t align;
  } rows[] = {{24, 196608, 8}, {16, 98304, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    auto filter = MakeAudioFilter(row.bits);
    Connect(filter.Get());
    ALLOCATOR_PROPERTIES props = Agreed();
    EXPECT_EQ(props.cBuffers, 16);
    EXPECT_EQ(props.cbBuffer, row.buffer);
    AudioCapturePin* pin = filter->GetAudioPin();
    // Two full buffers and 1000 sample frames, in pieces that do not
    // line up with the buffers.
    std::vector<uint8_t> audio(size_t(2 * row.buffer + 1000 * row.align));
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = uint8_t(i / size_t(row.buffer));
    EXPECT_FALSE(pin->AppendSamples(nullptr, 10));
    for (size_t at = 0; at < audio.size(); at += 70000)
      ASSERT_TRUE(pin->AppendSamples(&audio[at], uint32_t(std::min<size_t>(70000, audio.size() - at))));
    EXPECT_EQ(fSink->pin.samples.size(), 2u);
    pin->FlushAndWait();
    const auto& got = fSink->pin.samples;
    ASSERT_EQ(got.size(), 3u);
    const int64_t unit = 208, full = 208 * 24576;
    EXPECT_EQ(got[0].start, 0);
    EXPECT_EQ(got[0].stop, full);
    EXPECT_EQ(got[1].start, full);
    EXPECT_EQ(got[1].stop, 2 * full);
    EXPECT_EQ(got[2].start, 2 * full);
    EXPECT_EQ(got[2].stop - got[2].start, 1000 * unit);
    EXPECT_EQ(got[2].length, long(1000 * row.align));
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, uint8_t(i));
      EXPECT_TRUE(got[i].sync);
      EXPECT_FALSE(got[i].preroll);
    }
    pin->FlushAndWait();  // nothing filled: nothing more
    EXPECT_EQ(got.size(), 3u);
    fControl->Stop();
    fControl.Reset();
    fGraph.Reset();
    fSink.Reset();
  }
}

using CaptureGraph = ComApartment;

TEST_F(CaptureGraph, TheWritersGraphConnectsBothCapturePinsToTheMultiplexerAndControlsTheirStreams) {
  ASSERT_TRUE(MakeFolder(u"C:\\Graph"));
  DShowCapture capture;
  ASSERT_TRUE(capture.Build(u"C:\\Graph\\clip.avi", 29.97, true, MakeFormat("2vuy", 720, 486, kFrameBytes), true,
                            48000, 2, 24));
  ASSERT_TRUE(capture.IsRecording());
  for (IPin* pin : {static_cast<IPin*>(capture.GetVideoPin()), static_cast<IPin*>(capture.GetAudioPin())}) {
    AutoCom<IPin> peer;
    ASSERT_EQ(pin->ConnectedTo(peer.Out()), S_OK);
    PIN_INFO info{};
    ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
    CLSID clsid{};
    info.pFilter->GetClassID(&clsid);
    EXPECT_TRUE(clsid == CLSID_AviDest);
    FILTER_INFO filterInfo{};
    ASSERT_EQ(info.pFilter->QueryFilterInfo(&filterInfo), S_OK);
    EXPECT_EQ(std::u16string(filterInfo.achName), u"AVI Mux");
    // The multiplexer was told to index for older readers, stream 0 its
    // master.
    auto config = Ask<IConfigAviMux>(info.pFilter, IID_IConfigAviMux);
    ASSERT_TRUE(config);
    LONG master = -1;
    BOOL compatibility = FALSE;
    config->GetMasterStream(&master);
    config->GetOutputCompatibilityIndex(&compatibility);
    EXPECT_EQ(master, 0);
    EXPECT_TRUE(compatibility);
    // Running, it takes no new settings.
    EXPECT_EQ(config->SetMasterStream(1), VFW_E_NOT_STOPPED);
    AutoCom<IFilterGraph> graph(filterInfo.pGraph);
    info.pFilter->Release();
    // Started at 0 with cookie 1, no stop.
    auto control = Ask<IAMStreamControl>(pin, IID_IAMStreamControl);
    AM_STREAM_INFO stream{};
    ASSERT_EQ(control->GetInfo(&stream), S_OK);
    EXPECT_EQ(stream.dwFlags & (AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_STOP_DEFINED),
              DWORD(AM_STREAM_INFO_START_DEFINED));
    EXPECT_EQ(stream.tStart, 0);
    EXPECT_EQ(stream.dwStartCookie, 1u);
    // Lined up by stream offsets: push sources without latency keep 0.
    auto push = Ask<IAMPushSource>(pin, IID_IAMPushSource);
    REFERENCE_TIME offset = -1;
    push->GetStreamOffset(&offset);
    EXPECT_EQ(offset, 0);
  }
  AutoCom<IBaseFilter> writer;
  {
    AutoCom<IPin> muxInput;
    capture.GetVideoPin()->ConnectedTo(muxInput.Out());
    PIN_INFO info{};
    muxInput->QueryPinInfo(&info);
    FILTER_INFO filterInfo{};
    info.pFilter->QueryFilterInfo(&filterInfo);
    info.pFilter->Release();
    ASSERT_EQ(filterInfo.pGraph->FindFilterByName(u"File writer", writer.Out()), S_OK);
    filterInfo.pGraph->Release();
  }
  auto sink = Ask<IFileSinkFilter>(writer.Get(), IID_IFileSinkFilter);
  ASSERT_TRUE(sink);
  LPOLESTR name = nullptr;
  ASSERT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"C:\\Graph\\clip.avi");
  CoTaskMemFree(name);

  std::vector<uint8_t> frame(kFrameBytes, 0x10);
  std::vector<uint8_t> audio(1602 * 8);
  for (int n = 0; n < 5; ++n) {
    EXPECT_TRUE(capture.WriteVideo(frame.data(), kFrameBytes));
    EXPECT_TRUE(capture.WriteAudio(audio.data(), uint32_t(audio.size())));
  }
  VideoCapturePin* video = capture.GetVideoPin();
  video->AddRef();
  capture.StopRecording();
  EXPECT_FALSE(capture.IsRecording());
  EXPECT_FALSE(capture.WriteVideo(frame.data(), kFrameBytes));
  auto control = Ask<IAMStreamControl>(static_cast<IPin*>(video), IID_IAMStreamControl);
  AM_STREAM_INFO stream{};
  control->GetInfo(&stream);
  EXPECT_TRUE(stream.dwFlags & AM_STREAM_INFO_STOP_DEFINED);
  EXPECT_EQ(stream.tStop, 0);
  capture.ReleaseAll();
  control.Reset();
  video->Release();  // the last reference: the filter goes
  EXPECT_FALSE(capture.HasFailed());
  std::vector<uint8_t> bytes;
  {
    FILE* f = std::fopen(platform::HostPath(u"C:\\Graph\\clip.avi").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    bytes.resize(8 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, 4), "RIFF");
  size_t frames = 0;
  for (size_t at = text.find("00dc"); at != std::string::npos; at = text.find("00dc", at + 4)) ++frames;
  EXPECT_GE(frames, 5u);  // the chunks and their index entries
  EXPECT_NE(text.find("01wb"), std::string::npos);
}

// What the recorder learns through IsFlushed: a writer that records nothing
// or loses what it is given says so, one that records says nothing.
TEST(AVIWriterLosses, AClipThatNeverOpenedAGraphThatNeverRecordsOrAFailedWriteIsReported) {
  ASSERT_TRUE(MakeFolder(u"C:\\Losses"));
  struct Row {
    const char16_t* path;
    double rate;
    bool video;
    uint32_t channels;
    uint32_t sampleRate;
    rlim_t fileLimit;  // bytes the disk takes (0: no limit)
    bool flushedAtOnce;
    bool flushedAfterFrames;
  } rows[] = {
      {u"C:\\Losses\\clip.avi", 29.97, true, 2, 48000, 0, false, false},
      {u"C:\\Losses\\Missing\\clip.avi", 29.97, true, 2, 48000, 0, true, true},  // the file cannot be made
      {u"C:\\Losses\\none.avi", 29.97, false, 0, 48000, 0, true, true},          // nothing to record
      {u"C:\\Losses\\rate.avi", 0.0, true, 0, 48000, 0, true, true},             // frames without a duration
      {u"C:\\Losses\\srate.avi", 29.97, false, 6, 0, 0, true, true},             // sound without a rate
      {u"C:\\Losses\\full.avi", 29.97, true, 2, 48000, 1, true, true},           // not even the headers
      {u"C:\\Losses\\limit.avi", 29.97, true, 2, 48000, 3 << 20, false, true},   // a write on the way fails
  };
  std::vector<uint8_t> frame(kFrameBytes, 0x80);
  SampleSource source;
  source.channels.assign(6, std::vector<int32_t>(1602, 1 << 20));
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path, row.path + std::char_traits<char16_t>::length(row.path)));
    // Past the limit a write fails (EFBIG) instead of ending the process.
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    if (row.fileLimit) {
      struct rlimit limited = saved;
      limited.rlim_cur = row.fileLimit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    auto writer = std::make_unique<Orvanta::AVIFileWriter>(row.path, row.rate, row.video,
                                                           MakeFormat("2vuy", 720, 486, kFrameBytes), false, true,
                                                           row.sampleRate, row.channels, 24);
    EXPECT_EQ(writer->IsFlushed(), row.flushedAtOnce);
    bool flushed = false;
    for (int n = 0; n < 60; ++n) {
      writer->WriteAudio(&source, 1602);
      writer->WriteVideoFrame(frame.data(), kFrameBytes);
      flushed |= writer->IsFlushed();
    }
    // Once every frame is back from the streaming thread, what it met is
    // known.
    if (VideoCapturePin* pin = writer->GetCapture().GetVideoPin()) pin->WaitForBuffers();
    flushed |= writer->IsFlushed();
    writer.reset();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);
    EXPECT_EQ(flushed, row.flushedAfterFrames);
  }
}

}  // namespace
}  // namespace clipwriters_test

namespace clipwriters_test {
namespace {

// The writer enters COM for its graph on a thread that has not, and leaves
// the thread's apartment as it found it.
TEST(AVIWriterApartment, TheGraphIsBuiltOnAnyThreadAndTheApartmentIsLeftAsItWas) {
  ASSERT_TRUE(MakeFolder(u"C:\\Apartment"));
  for (bool entered : {false, true}) {
    SCOPED_TRACE(entered);
    if (entered) {
      ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    {
      Orvanta::AVIFileWriter writer(u"C:\\Apartment\\clip.avi", 25.0, true, MakeFormat("2vuy", 64, 48, 64 * 48 * 2),
                                    true, false, 48000, 0, 16);
      EXPECT_TRUE(writer.IsRecording());
      EXPECT_FALSE(writer.IsFlushed());
    }
    void* graph = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &graph);
    EXPECT_EQ(hr, entered ? S_OK : CO_E_NOTINITIALIZED);
    if (graph) static_cast<IGraphBuilder*>(graph)->Release();
    if (entered) CoUninitialize();
  }
}

}  // namespace
}  // namespace clipwriters_test
